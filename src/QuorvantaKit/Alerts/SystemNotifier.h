#pragma once

#include "Alerts/MeetingNotifying.h"
#include "Alerts/NotificationRequest.h"
#include "Platform/BrowserOpener.h"
#include "Platform/NotificationIcon.h"
#include "Platform/NotificationServer.h"
#include "Support/Async.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

// The alerts' notifications on the desktop's notification server. A
// meeting's notifications (active and passive) share the meeting's alert
// key and a brief's its day, and a later one replaces the earlier through
// the server's replaces-id. The server has no subtitle, so the subtitle
// leads the body. Actions are sent only to a server that draws them, and
// texts are escaped for a server that reads markup. The icon is the app's
// by name where the desktop's icon theme has it, else its picture itself.
//
// A click is routed as the notification's user info says: a brief's opens
// the popup; "Join" or a click on a meeting's notification opens its join
// link in the browser (http and https only; anything else is ignored). An
// alert that stands in for its panel runs the panel's actions instead:
// Join, "Remind at start", "Open note", and Dismiss when the user closes it.
//
// Nothing is set up or posted unless the program runs as an installed
// product: test runs and bare executables from a build folder stay silent.
// Main thread only.
class SystemNotifier final : public QObject, public MeetingNotifying {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<NotificationServer> server;
        std::shared_ptr<BrowserOpener> browser;
        std::shared_ptr<Async::Clock> clock;
        std::function<QTimeZone()> timeZone;
        // Words a number of meetings for the brief's title ("3 meetings").
        std::function<QString(qint64)> meetingCountLabel;
        // Opens the popup (a brief notification's click).
        std::function<void()> openPopover;
        // Whether notifications are used at all (an installed product).
        bool enabled = true;
        // The desktop entry the server shows the notifications under.
        QString desktopEntry = QStringLiteral("com.tarvel.quorvanta");
        // The icon the notifications carry, asked once, when the first is
        // sent; by default the desktop entry's icon where the icon theme has
        // it, else the picture the executable carries (appImage()).
        std::function<NotificationIcon()> icon;
    };

    explicit SystemNotifier(Dependencies deps, QObject *parent = nullptr);
    ~SystemNotifier() override;

    void setUp() override;
    void postNotification(const Meeting &meeting, const std::optional<QString> &prep, bool silent) override;
    void postAlert(const Meeting &meeting, const std::optional<QString> &prep, AlertActions actions) override;
    void postBriefNotification(const DailyBrief &brief) override;
    void postNotice(const QString &title, const QString &body) override;
    void withdrawAll() override;

    // Sends a request as the server reads it; the meeting and brief posts come here.
    void post(const NotificationRequest &request, const QString &kind, AlertActions actions = {});

    // What goes to the server for a request, given the server's capabilities,
    // its name and the id it replaces.
    static NotificationServer::Notification notification(const NotificationRequest &request,
                                                         const QStringList &capabilities, quint32 replacesID,
                                                         const QString &desktopEntry, const QString &serverName = {},
                                                         const NotificationIcon &icon = {});

    // The app's icon that the executable carries (":/quorvanta/<entry>.svg"),
    // at the side a notification's picture is sent; null when it carries none.
    static QImage appImage(const QString &desktopEntry);

private:
    void onActionInvoked(quint32 id, const QString &actionKey);
    void onClosed(quint32 id, quint32 reason);
    void forget(quint32 id);

    const NotificationIcon &icon();

    Dependencies m_deps;
    std::optional<NotificationIcon> m_icon;
    // The server's id of each request identifier that is showing, and back.
    QMap<QString, quint32> m_ids;
    QMap<quint32, QString> m_identifiers;
    QMap<quint32, QMap<QString, QString>> m_userInfo;
    // What the buttons of an alert that stands in for its panel do, by the server's id.
    QMap<quint32, AlertActions> m_alertActions;
    // Raised by withdrawAll(): a post of an earlier round is withdrawn when its id comes back.
    quint64 m_round = 0;
};
