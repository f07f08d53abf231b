#pragma once

#include "Services/Slack/SlackAccountInfo.h"
#include "Services/Slack/SlackService.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SlackAuth;

// What the application model needs of the Slack integration: the sign-in
// through the product web site's relay and its cancellation, a Web API client
// for a token, to hear when Slack rejects a token, and the identity record of
// the connected user as stored in the settings ("slack.accountInfo").
class SlackConnecting {
public:
    // code: the Slack error code of the call that found the token dead, when
    // it is text; tokenRef: Log::ref of that token, so a report about a token
    // that is no longer the stored one can be told apart.
    using TokenInvalid = std::function<void(std::optional<QString> code, QString tokenRef)>;

    virtual ~SlackConnecting();

    // Replaces the handler of token-invalid reports; it runs on the main thread.
    virtual void setTokenInvalidHandler(TokenInvalid handler) = 0;

    // Runs one browser sign-in and gives the Slack user token (kept nowhere).
    // Throws AuthError (cancelled after cancelSignIn()) or the relay's errors.
    virtual QCoro::Task<QString> signIn() = 0;
    // Ends a sign-in that still waits for the browser.
    virtual void cancelSignIn() = 0;
    // The Web API client of one token.
    virtual SlackService service(const QString &token) const = 0;

    // The stored account record; absent when the data is not such a record.
    static std::optional<SlackAccountInfo> decodeInfo(const QByteArray &json);

    // The app's own: SlackAuth::shared(), Slack's public Web API and the
    // reports of the app's Slack client (SlackTokenNotifier::shared()).
    static std::shared_ptr<SlackConnecting> system();
    // The sign-in of `auth` (which must outlive the result) and the Web API at
    // `baseURL`, with the app's token reports.
    static std::shared_ptr<SlackConnecting> over(SlackAuth &auth, QString baseURL);
};
