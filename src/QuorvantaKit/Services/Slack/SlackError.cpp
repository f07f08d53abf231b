/*
 * Turns Slack's error codes into the sentence the user reads. The set of dead-token codes serves
 * twice: for the text here and for SlackService, which announces a dead token by it.
 */
#include "Services/Slack/SlackError.h"

#include <QCoreApplication>

const QSet<QString> &SlackError::deadTokenCodes()
{
    static const QSet<QString> codes = {QStringLiteral("invalid_auth"), QStringLiteral("token_revoked"),
                                        QStringLiteral("token_expired"), QStringLiteral("account_inactive")};
    return codes;
}

QString SlackError::description() const
{
    if (deadTokenCodes().contains(m_code))
        return QCoreApplication::translate("SlackError", "Slack token is invalid or revoked. Reconnect Slack in Settings.");
    if (m_code == QLatin1String("missing_scope") || m_code == QLatin1String("not_allowed_token_type"))
        return QCoreApplication::translate("SlackError", "Slack needs a new permission. Reconnect Slack in Settings → Accounts.");
    if (m_code == QLatin1String("ratelimited"))
        return QCoreApplication::translate("SlackError", "Slack rate limit reached. Try again in a minute.");
    // Any other code is shown as it came: "channel_not_found" reads "Slack error:
    // channel_not_found".
    return QCoreApplication::translate("SlackError", "Slack error: %1").arg(m_code);
}
