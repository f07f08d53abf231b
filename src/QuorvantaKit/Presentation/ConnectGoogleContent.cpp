/*
 * Picks the connect screen's state and words the setup hint. A missing configuration outranks a
 * running sign-in.
 */
#include "Presentation/ConnectGoogleContent.h"

#include <QCoreApplication>
#include <QDir>

namespace ConnectGoogleContent {

Action action(bool configured, bool signingIn)
{
    if (!configured)
        return Action::notConfigured;
    return signingIn ? Action::signingIn : Action::ready;
}

QString setupHint(const QString &settingsFile, const QString &home)
{
    QString shown = QDir::cleanPath(settingsFile);
    const QString homeFolder = QDir::cleanPath(home);
    // The slash after the home folder keeps /home/user from matching /home/user2. An empty home is
    // excluded because it would match any absolute path.
    if (!home.isEmpty() && homeFolder != QLatin1String("/") && shown.startsWith(homeFolder + QLatin1Char('/')))
        shown = QStringLiteral("~") + shown.mid(homeFolder.size());
    return QCoreApplication::translate("ConnectGoogleView",
                                       "Set oauth.google.clientID in %1 and restart Quorvanta. “Using your own "
                                       "accounts” in the README tells how to get a client id.")
        .arg(shown);
}

} // namespace ConnectGoogleContent
