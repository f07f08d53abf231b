#include "Alerts/SystemNotifier.h"

#include "Platform/SystemTimeZone.h"
#include "Support/Log.h"

#include <QDBusConnection>
#include <QImageReader>
#include <QPointer>
#include <QUrl>

namespace {

void logNotifier(Log::Level level, const QString &event, const std::optional<QString> &message, const Log::Fields &fields)
{
    Log::shared().write(level, Log::Category::alerts, event, message, fields);
}

// The text as a server that reads markup shows it literally.
QString escaped(const QString &text, bool markup) { return markup ? text.toHtmlEscaped() : text; }

// The link a meeting notification opens: its "joinURL" when that forms a
// link with a scheme and a host, else none.
std::optional<QUrl> joinLink(const QMap<QString, QString> &userInfo)
{
    const QString link = userInfo.value(QStringLiteral("joinURL"));
    if (link.isEmpty())
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

SystemNotifier::SystemNotifier(Dependencies deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.server)
        m_deps.server = std::make_shared<NotificationServer>(QDBusConnection::sessionBus());
    if (!m_deps.browser)
        m_deps.browser = BrowserOpener::system();
    if (!m_deps.clock)
        m_deps.clock = Async::Clock::system();
    if (!m_deps.timeZone)
        m_deps.timeZone = &SystemTimeZone::current;
    if (!m_deps.icon) {
        m_deps.icon = [entry = m_deps.desktopEntry] {
            return NotificationIcon::choose(entry, NotificationIcon::standardDataDirs(), [entry] { return appImage(entry); });
        };
    }
    connect(m_deps.server.get(), &NotificationServer::actionInvoked, this, &SystemNotifier::onActionInvoked);
    connect(m_deps.server.get(), &NotificationServer::notificationClosed, this,
            [this](quint32 id, quint32 reason) { onClosed(id, reason); });
    connect(m_deps.server.get(), &NotificationServer::serverChanged, this, [this] {
        m_ids.clear();
        m_identifiers.clear();
        m_userInfo.clear();
        m_alertActions.clear();
    });
}

SystemNotifier::~SystemNotifier() = default;

void SystemNotifier::setUp()
{
    if (!m_deps.enabled)
        return;
    // The desktop asks no permission for notifications; what stands for the
    // answer is whether a server is there to show them.
    m_deps.server->capabilities([](const std::optional<QStringList> &capabilities) {
        Log::Fields fields{{QStringLiteral("granted"), capabilities.has_value()}};
        const std::optional<QString> message = capabilities
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("No notification server answers on the session bus."));
        logNotifier(Log::Level::notice, QStringLiteral("notify.authorization"), message, fields);
    });
}

void SystemNotifier::postNotification(const Meeting &meeting, const std::optional<QString> &prep, bool silent)
{
    if (!m_deps.enabled)
        return;
    post(NotificationRequest::forMeeting(meeting, prep, silent, m_deps.clock->now(), m_deps.timeZone()),
         silent ? QStringLiteral("silent") : QStringLiteral("meeting"));
}

void SystemNotifier::postAlert(const Meeting &meeting, const std::optional<QString> &prep, AlertActions actions)
{
    if (!m_deps.enabled)
        return;
    NotificationRequest request =
        NotificationRequest::forMeeting(meeting, prep, false, m_deps.clock->now(), m_deps.timeZone());
    request.offersRemind = bool(actions.remind);
    request.offersNote = prep.has_value() && bool(actions.openNote);
    post(request, QStringLiteral("meeting"), std::move(actions));
}

void SystemNotifier::postBriefNotification(const DailyBrief &brief)
{
    if (!m_deps.enabled)
        return;
    post(NotificationRequest::forBrief(brief, m_deps.meetingCountLabel), QStringLiteral("brief"));
}

NotificationServer::Notification SystemNotifier::notification(const NotificationRequest &request,
                                                              const QStringList &capabilities, quint32 replacesID,
                                                              const QString &desktopEntry, const QString &serverName,
                                                              const NotificationIcon &icon)
{
    const bool markup = capabilities.contains(QLatin1String("body-markup"));
    NotificationServer::Notification n;
    n.appName = QStringLiteral("Quorvanta");
    n.replacesID = replacesID;
    // Only a name the server can find, else the picture itself.
    n.appIcon = icon.name;
    if (!icon.image.isNull()) {
        NotificationImage::registerType();
        n.hints.insert(QStringLiteral("image-data"), QVariant::fromValue(icon.image));
    }
    // The summary is never read as markup.
    n.summary = request.title;
    QStringList lines;
    if (request.subtitle)
        lines << escaped(*request.subtitle, markup);
    if (request.body)
        lines << escaped(*request.body, markup);
    n.body = lines.join(QLatin1Char('\n'));
    if (capabilities.contains(QLatin1String("actions"))) {
        // The "default" action is a click on the notification; it has a label
        // for the servers that show one. A server that draws it as a button of
        // its own would show Join twice: there the Join button alone opens the link.
        // A meeting without a link that opens offers no action at all: its
        // Join, and a click on it, would do nothing.
        const bool defaultAction = !NotificationServer::drawsDefaultActionAsButton(serverName);
        if (request.category == NotificationRequest::Category::meeting) {
            if (joinLink(request.userInfo)) {
                if (defaultAction)
                    n.actions = {QStringLiteral("default"), NotificationRequest::tr("Join")};
                n.actions << QStringLiteral("join") << NotificationRequest::tr("Join");
            }
            if (request.offersRemind)
                n.actions << QStringLiteral("remind") << NotificationRequest::tr("Remind at start");
            if (request.offersNote)
                n.actions << QStringLiteral("open-note") << NotificationRequest::tr("Open note");
        } else {
            n.actions = {QStringLiteral("default"), NotificationRequest::tr("Open Quorvanta")};
        }
    }
    n.hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    n.hints.insert(QStringLiteral("category"), QStringLiteral("x-quorvanta.") + NotificationRequest::rawValue(request.category));
    // Low urgency: the server keeps it in its list without interrupting.
    n.hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(request.passive ? 0 : 1));
    if (request.passive)
        n.hints.insert(QStringLiteral("suppress-sound"), true);
    return n;
}

QImage SystemNotifier::appImage(const QString &desktopEntry)
{
    QImageReader reader(QStringLiteral(":/quorvanta/") + desktopEntry + QStringLiteral(".svg"));
    reader.setScaledSize(QSize(NotificationIcon::imageSide, NotificationIcon::imageSide));
    return reader.read();
}

const NotificationIcon &SystemNotifier::icon()
{
    if (!m_icon)
        m_icon = m_deps.icon();
    return *m_icon;
}

void SystemNotifier::postNotice(const QString &title, const QString &body)
{
    if (!m_deps.enabled)
        return;
    post(NotificationRequest::notice(title, body), QStringLiteral("notice"));
}

void SystemNotifier::withdrawAll()
{
    ++m_round;
    const QList<quint32> showing = m_identifiers.keys();
    for (quint32 id : showing)
        m_deps.server->close(id);
    m_ids.clear();
    m_identifiers.clear();
    m_userInfo.clear();
    m_alertActions.clear();
    if (!showing.isEmpty())
        logNotifier(Log::Level::info, QStringLiteral("notify.withdrawn"), std::nullopt,
            {{QStringLiteral("count"), qlonglong(showing.size())}});
}

void SystemNotifier::post(const NotificationRequest &request, const QString &kind, AlertActions actions)
{
    QPointer<SystemNotifier> self(this);
    const quint64 round = m_round;
    m_deps.server->capabilities([self, request, kind, round,
                                 actions = std::move(actions)](const std::optional<QStringList> &capabilities) {
        // Withdrawn before it was sent: it is not sent at all.
        if (!self || self->m_round != round)
            return;
        const quint32 replaces = self->m_ids.value(request.identifier, 0);
        const NotificationServer::Notification n =
            notification(request, capabilities.value_or(QStringList()), replaces, self->m_deps.desktopEntry,
                         self->m_deps.server->serverName(), self->icon());
        self->m_deps.server->notify(n, [self, request, kind, round, actions](const NotificationServer::Posted &posted) {
            if (!self)
                return;
            // Withdrawn while it was on its way: taken back as soon as it shows.
            if (posted.id && self->m_round != round) {
                self->m_deps.server->close(*posted.id);
                return;
            }
            if (!posted.id) {
                logNotifier(Log::Level::error, QStringLiteral("notify.add_failed"), posted.error,
                    {{QStringLiteral("kind"), kind}, {QStringLiteral("domain"), QStringLiteral("dbus")}});
                return;
            }
            // A server may give a new id even when asked to replace: the old one is gone either way.
            if (const quint32 old = self->m_ids.value(request.identifier, 0); old && old != *posted.id)
                self->forget(old);
            self->m_ids.insert(request.identifier, *posted.id);
            self->m_identifiers.insert(*posted.id, request.identifier);
            self->m_userInfo.insert(*posted.id, request.userInfo);
            if (actions.join || actions.remind || actions.openNote || actions.dismiss)
                self->m_alertActions.insert(*posted.id, actions);
            else
                self->m_alertActions.remove(*posted.id);
        });
    });
}

void SystemNotifier::onActionInvoked(quint32 id, const QString &actionKey)
{
    const auto found = m_userInfo.constFind(id);
    if (found == m_userInfo.constEnd())
        return; // another program's notification, or one from before a restart
    const QMap<QString, QString> info = *found;
    if (info.value(QStringLiteral("action")) == QLatin1String("openPopover")) {
        if (m_deps.openPopover)
            QMetaObject::invokeMethod(this, [open = m_deps.openPopover] { open(); }, Qt::QueuedConnection);
        return;
    }
    if (const auto alert = m_alertActions.constFind(id); alert != m_alertActions.constEnd()) {
        std::function<void()> action;
        if (actionKey == QLatin1String("join") || actionKey == QLatin1String("default"))
            action = joinLink(info) ? alert->join : nullptr;
        else if (actionKey == QLatin1String("remind"))
            action = alert->remind;
        else if (actionKey == QLatin1String("open-note"))
            action = alert->openNote;
        if (action)
            QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
        return;
    }
    if (actionKey != QLatin1String("join") && actionKey != QLatin1String("default"))
        return;
    const std::optional<QUrl> url = joinLink(info);
    if (!url)
        return;
    QMetaObject::invokeMethod(this, [browser = m_deps.browser, url = *url] { browser->open(url); }, Qt::QueuedConnection);
}

void SystemNotifier::onClosed(quint32 id, quint32 reason)
{
    // Closed by the user (2), also after a click on one of its buttons: the
    // alert is dismissed, as with the panel's close button. One that expired
    // or was replaced dismisses nothing.
    constexpr quint32 dismissedByUser = 2;
    if (reason == dismissedByUser) {
        if (const auto alert = m_alertActions.constFind(id); alert != m_alertActions.constEnd() && alert->dismiss)
            QMetaObject::invokeMethod(this, alert->dismiss, Qt::QueuedConnection);
    }
    // The click's ActionInvoked comes before the close; whatever arrives
    // after the close is for a notification that is gone.
    forget(id);
}

void SystemNotifier::forget(quint32 id)
{
    const QString identifier = m_identifiers.take(id);
    m_userInfo.remove(id);
    m_alertActions.remove(id);
    if (!identifier.isEmpty() && m_ids.value(identifier) == id)
        m_ids.remove(identifier);
}
