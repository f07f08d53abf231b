/*
 * Turns one event into the JSON object that is stored and sent. Absent optional fields and empty
 * exception or stack trace lists leave their key out, while fingerprint, tags and breadcrumbs are
 * written even when empty. The type and platform are constants, not fields of the event.
 */
#include "Diagnostics/ReportEvent.h"

#include "Support/Log.h"

#include <QJsonArray>

namespace {

QJsonObject stringMap(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

QJsonObject ReportEvent::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("event"));
    object.insert(QStringLiteral("event_id"), eventID);
    object.insert(QStringLiteral("timestamp"), Log::timestamp(timestamp));
    object.insert(QStringLiteral("level"), Breadcrumb::rawValue(level));
    // An absent message leaves the key out, so a reader can tell it from an empty text.
    if (message)
        object.insert(QStringLiteral("message"), *message);
    object.insert(QStringLiteral("fingerprint"), QJsonArray::fromStringList(fingerprint));
    object.insert(QStringLiteral("tags"), stringMap(tags));
    // Qt converts the values; one that JSON has no type for becomes a string where that works,
    // else null.
    if (extra)
        object.insert(QStringLiteral("extra"), QJsonObject::fromVariantMap(*extra));
    if (user) {
        QJsonObject u;
        u.insert(QStringLiteral("id"), user->id);
        // Written even when the map is empty, unlike the three optional fields below.
        u.insert(QStringLiteral("data"), stringMap(user->data));
        if (user->ipAddress)
            u.insert(QStringLiteral("ip_address"), *user->ipAddress);
        if (user->email)
            u.insert(QStringLiteral("email"), *user->email);
        if (user->username)
            u.insert(QStringLiteral("username"), *user->username);
        object.insert(QStringLiteral("user"), u);
    }
    // Each exception becomes an object with its type and value, in the order of the list.
    if (!exceptions.isEmpty()) {
        QJsonArray list;
        for (const auto &e : exceptions)
            list.append(QJsonObject{{QStringLiteral("type"), e.type}, {QStringLiteral("value"), e.value}});
        object.insert(QStringLiteral("exceptions"), list);
    }
    // Breadcrumbs keep their list order, and each one builds its own JSON.
    QJsonArray crumbs;
    for (const auto &b : breadcrumbs)
        crumbs.append(b.toJSON());
    object.insert(QStringLiteral("breadcrumbs"), crumbs);
    if (!stacktrace.isEmpty())
        object.insert(QStringLiteral("stacktrace"), QJsonArray::fromStringList(stacktrace));
    if (serverName)
        object.insert(QStringLiteral("server_name"), *serverName);
    if (request)
        object.insert(QStringLiteral("request"), *request);
    object.insert(QStringLiteral("release"), release);
    object.insert(QStringLiteral("dist"), dist);
    object.insert(QStringLiteral("environment"), environment);
    object.insert(QStringLiteral("platform"), QStringLiteral("linux"));
    return object;
}
