#include "App/AppModel.h"

#include "Support/Log.h"

namespace {
void log(Log::Level level, Log::Category category, const QString &event, const Log::Fields &fields = {})
{
    Log::shared().write(level, category, event, std::nullopt, fields);
}
} // namespace

// The Slack connection: sign-in, the stored token and identity, disconnect.

void AppModel::slackTokenInvalid(const std::optional<QString> &code, const QString &)
{
    if (!m_slackAccount || m_slackNeedsReconnect)
        return;
    m_slackNeedsReconnect = true;
    emit slackNeedsReconnectChanged();
    Log::Fields fields;
    if (code)
        fields.insert(QStringLiteral("slack.code"), *code);
    log(Log::Level::warning, Log::Category::auth, QStringLiteral("slack.token_invalid"), fields);
}

