#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

// The video-call service behind a join link.
class MeetingProvider {
public:
    enum Value { googleMeet, zoom, teams, webex, chime, slack, other };

    constexpr MeetingProvider(Value value) : m_value(value) {}
    // The service of a link, told by its host; `other` when no service matches.
    explicit MeetingProvider(const QUrl &url);

    // The case whose name equals the raw value, or none.
    static std::optional<MeetingProvider> fromRawValue(const QString &raw);
    static const std::array<MeetingProvider, 7> &allCases();

    constexpr Value value() const { return m_value; }
    QString rawValue() const;
    // The display name; only "Video call" of `other` is translated.
    QString name() const;

    constexpr bool operator==(const MeetingProvider &) const = default;

private:
    Value m_value;
};

inline size_t qHash(MeetingProvider provider, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(provider.value()), seed);
}
