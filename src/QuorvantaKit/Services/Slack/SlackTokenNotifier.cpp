/*
 * Creates the process-wide notifier on first use and relays dead-token reports as a signal.
 */
#include "Services/Slack/SlackTokenNotifier.h"

#include <QCoreApplication>

SlackTokenNotifier &SlackTokenNotifier::shared()
{
    // Never deleted, so it stays usable during static destruction.
    static SlackTokenNotifier *const notifier = [] {
        auto *made = new SlackTokenNotifier();
        if (auto *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *notifier;
}

void SlackTokenNotifier::post(const QString &code, const QString &tokenRef)
{
    emit slackTokenInvalid(code, tokenRef);
}
