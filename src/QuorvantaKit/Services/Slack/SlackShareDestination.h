#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace SlackShare {

// One place a prep note can be posted to.
struct Destination {
    enum class Kind { me, person, group, channel, privateChannel };

    // The Slack id the post goes to: the user's own id (me), a colleague's id
    // (person), a channel id, or the members' ids joined by "," (group).
    QString id;
    QString name;
    Kind kind = Kind::channel;
    // A colleague's picture; none for the other kinds.
    std::optional<QUrl> avatar;

    bool operator==(const Destination &) const = default;

    // One group destination of the given people, in their order.
    static Destination group(const std::vector<Destination> &people);

    // "me", "person", "group", "channel", "private_channel": what the log records.
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString &raw);
};

size_t qHash(const Destination &destination, size_t seed = 0) noexcept;

} // namespace SlackShare
