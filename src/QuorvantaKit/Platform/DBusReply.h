#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

#include <optional>

// A blocking D-Bus call read for its first answer value: how the desktop
// probes ask one property or setting of another program.
namespace DBusReply {

// Sends `call` on `bus`, waits at most `timeoutMs`, and gives the answer's
// first argument with its variant wrappers taken off; none when the bus is not
// connected, the call fails or times out, or the answer carries nothing.
std::optional<QVariant> firstValue(const QDBusConnection &bus, const QDBusMessage &call, int timeoutMs);

// The value inside any number of D-Bus variant wrappers.
QVariant unwrap(QVariant value);

} // namespace DBusReply
