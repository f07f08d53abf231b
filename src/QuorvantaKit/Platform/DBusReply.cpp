/*
 * Makes one blocking D-Bus call and peels the variant wrappers off its first argument, folding
 * each kind of failure into an empty optional.
 */
#include "Platform/DBusReply.h"

#include <QDBusVariant>

namespace DBusReply {

std::optional<QVariant> firstValue(const QDBusConnection &bus, const QDBusMessage &call, int timeoutMs)
{
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    return unwrap(answer.arguments().constFirst());
}

QVariant unwrap(QVariant value)
{
    // A plain value passes through untouched; one wrapped twice takes two passes.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace DBusReply
