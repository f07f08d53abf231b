/*
 * Plays the org.freedesktop.Notifications service on top of FakeDBusService. The constructor
 * registers a handler for each of four methods, and start() then starts the service. Notify
 * unpacks its arguments, settles the id and appends to a list; CloseNotification appends to a
 * second list, and showing() is worked out from the two. The lists and the id counter are guarded
 * by m_lock, and tests receive copies. Sending a signal to the client changes neither list.
 */
#include "testkit/FakeNotificationServer.h"

#include <QDBusArgument>

#include <cstring>

#include <algorithm>

namespace QuorvantaTest {

namespace {
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// A map from the wire can arrive still packed as a QDBusArgument and must be unpacked by hand.
// Anything else goes through toMap(), which gives an empty map when the value is not one.
QVariantMap hintsOf(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) {
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }
    return value.toMap();
}
// The picture of an "image-data" hint, as the protocol lays it out.
QImage imageOf(const QVariant &value, QString *signature)
{
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    *signature = argument.currentSignature();
    // The signature is stored by now, so a test can see what was sent even when the picture is
    // refused. The reads below rely on exactly this layout.
    if (*signature != QLatin1String("(iiibiiay)"))
        return {};
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray data;
    argument.beginStructure();
    argument >> width >> height >> stride >> alpha >> bits >> channels >> data;
    argument.endStructure();
    // The alpha flag and the channel count must agree: 4 channels with alpha, 3 without.
    if (width <= 0 || height <= 0 || bits != 8 || channels != (alpha ? 4 : 3))
        return {};
    const qint64 row = qint64(width) * channels;
    // The last row may come without its padding. For 3 x 2 RGB pixels with a stride of 12, a row
    // has 9 bytes and 12 * 1 + 9 = 21 bytes are enough, not 24. The 64-bit products keep large
    // sizes from overflowing.
    if (stride < row || data.size() < qint64(stride) * (height - 1) + row)
        return {};
    QImage image(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Copied row by row because QImage pads its lines to 4 bytes, which need not equal the
    // sender's stride.
    for (int y = 0; y < height; ++y)
        memcpy(image.scanLine(y), data.constData() + qint64(y) * stride, size_t(row));
    return image;
}

} // namespace

FakeNotificationServer::FakeNotificationServer(QString busAddress, QStringList capabilities, QString name)
    : m_service(QStringLiteral("org.freedesktop.Notifications"), std::move(busAddress)),
      m_capabilities(std::move(capabilities)), m_name(std::move(name))
{
    // The handlers capture this, so the object must stay where it is; its mutex member already
    // rules out copying and moving.
    m_service.setMethodHandler(notificationsPath, interface, QStringLiteral("GetCapabilities"), [this](const QVariantList &) {
        return QVariantList{m_capabilities};
    });
    m_service.setMethodHandler(notificationsPath, interface, QStringLiteral("GetServerInformation"), [this](const QVariantList &) {
        return QVariantList{m_name, QStringLiteral("quorvanta-tests"), QStringLiteral("1"),
                            QStringLiteral("1.2")};
    });
    // The id is noted whether or not it was ever given out. No NotificationClosed follows by
    // itself; a test sends it with closeNotification().
    m_service.setMethodHandler(notificationsPath, interface, QStringLiteral("CloseNotification"), [this](const QVariantList &args) {
        std::lock_guard guard(m_lock);
        if (!args.isEmpty())
            m_withdrawn.push_back(args.at(0).toUInt());
        return QVariantList{};
    });
    m_service.setMethodHandler(notificationsPath, interface, QStringLiteral("Notify"), [this](const QVariantList &args) {
        Notification n;
        // A call with another number of arguments is still recorded and given an id, with its
        // fields left at their defaults.
        if (args.size() == 8) {
            n.appName = args.at(0).toString();
            n.replacesID = args.at(1).toUInt();
            n.appIcon = args.at(2).toString();
            n.summary = args.at(3).toString();
            n.body = args.at(4).toString();
            n.actions = args.at(5).toStringList();
            n.hints = hintsOf(args.at(6));
            n.image = imageOf(n.hints.value(QStringLiteral("image-data")), &n.imageSignature);
            n.expireTimeout = args.at(7).toInt();
        }
        std::lock_guard guard(m_lock);
        // A replacement keeps its id and uses up no new one: after ids 1 and 2, replacing 1 gives
        // 1 and the next new one gets 3. Counting starts at 1 because 0 in replacesID means that
        // nothing is replaced.
        n.id = n.replacesID ? n.replacesID : m_nextID++;
        m_notifications.push_back(n);
        // The explicit quint32 makes the reply an unsigned D-Bus integer, the type Notify returns.
        return QVariantList{QVariant::fromValue<quint32>(n.id)};
    });
}

bool FakeNotificationServer::start() { return m_service.start(); }

std::vector<FakeNotificationServer::Notification> FakeNotificationServer::notifications() const
{
    std::lock_guard guard(m_lock);
    return m_notifications;
}

std::vector<quint32> FakeNotificationServer::withdrawn() const
{
    std::lock_guard guard(m_lock);
    return m_withdrawn;
}

std::vector<quint32> FakeNotificationServer::showing() const
{
    std::lock_guard guard(m_lock);
    std::vector<quint32> ids;
    // A replaced notification is in the list more than once but its id is reported once, at its
    // first place: Notify giving 1, 2, 1 and a withdrawal of 2 leaves 1.
    for (const Notification &n : m_notifications)
        if (std::find(ids.begin(), ids.end(), n.id) == ids.end()
            && std::find(m_withdrawn.begin(), m_withdrawn.end(), n.id) == m_withdrawn.end())
            ids.push_back(n.id);
    return ids;
}

int FakeNotificationServer::capabilityQueries() const
{
    int count = 0;
    // Counted from the calls the service recorded, so m_lock is not needed; each comparison adds 0
    // or 1.
    for (const auto &call : m_service.recordedCalls())
        count += call.member == QLatin1String("GetCapabilities");
    return count;
}

void FakeNotificationServer::invokeAction(quint32 id, const QString &actionKey)
{
    // Neither the id nor the action is checked against what was notified, so a test can also send
    // a click for an unknown notification.
    m_service.emitSignal(notificationsPath, interface, QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), actionKey});
}

// Only emits the signal: the id stays in showing() until the client itself calls
// CloseNotification.
void FakeNotificationServer::closeNotification(quint32 id, quint32 reason)
{
    m_service.emitSignal(notificationsPath, interface, QStringLiteral("NotificationClosed"),
                         {QVariant::fromValue(id), QVariant::fromValue(reason)});
}

} // namespace QuorvantaTest
