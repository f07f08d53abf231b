#pragma once

#include <QObject>
#include <QString>

// The one process-wide announcer of a dead Slack token. The request routine
// tells it when Slack answers that the token is no longer valid; the
// application model listens and marks the connection as needing reconnection.
//
// The announcement names the token through its log reference, so a listener
// can ignore a late answer to a request made with a token that is no longer
// the stored one (for instance after the user reconnected Slack).
class SlackTokenNotifier : public QObject {
    Q_OBJECT
public:
    // The notification's name, as the rest of the system knows it.
    static QString name() { return QStringLiteral("Quorvanta.slackTokenInvalid"); }

    // Lives on the thread of the application object.
    static SlackTokenNotifier &shared();

    // Emits slackTokenInvalid at once, on the calling thread.
    void post(const QString &code, const QString &tokenRef);

signals:
    // code: Slack's error code; tokenRef: Log::ref of the token that died.
    void slackTokenInvalid(const QString &code, const QString &tokenRef);

private:
    SlackTokenNotifier() = default;
};
