#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// What the application model needs of the Slack integration at start-up: to
// hear when Slack rejects the stored token, and the identity record of the
// connected user as stored in the settings ("slack.accountInfo").
class SlackConnecting {
public:
    // The connected Slack user: JSON keys "name", "team", "photoURL" (left out when none).
    struct AccountInfo {
        QString name;
        QString team;
        std::optional<QUrl> photoURL;
        bool operator==(const AccountInfo &) const = default;

        // Absent when the data is not such a record.
        static std::optional<AccountInfo> decode(const QByteArray &json);
    };

    // The Slack error code of the call that found the token dead, when it is text.
    using TokenInvalid = std::function<void(std::optional<QString> code)>;

    virtual ~SlackConnecting();

    // Replaces the handler of token-invalid reports; it runs on the main thread.
    virtual void setTokenInvalidHandler(TokenInvalid handler) = 0;

    // No reports, until the Slack integration lands.
    static std::shared_ptr<SlackConnecting> inactive();
};
