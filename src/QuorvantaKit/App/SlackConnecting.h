#pragma once

#include "Services/Slack/SlackAccountInfo.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the application model needs of the Slack integration at start-up: to
// hear when Slack rejects a token, and the identity record of the connected
// user as stored in the settings ("slack.accountInfo").
class SlackConnecting {
public:
    // code: the Slack error code of the call that found the token dead, when
    // it is text; tokenRef: Log::ref of that token, so a report about a token
    // that is no longer the stored one can be told apart.
    using TokenInvalid = std::function<void(std::optional<QString> code, QString tokenRef)>;

    virtual ~SlackConnecting();

    // Replaces the handler of token-invalid reports; it runs on the main thread.
    virtual void setTokenInvalidHandler(TokenInvalid handler) = 0;

    // The stored account record; absent when the data is not such a record.
    static std::optional<SlackAccountInfo> decodeInfo(const QByteArray &json);

    // The reports of the app's Slack client (SlackTokenNotifier::shared()).
    static std::shared_ptr<SlackConnecting> system();
};
