/*
 * Gives a breadcrumb its JSON form: toJSON() writes time, level, category and message, taking the
 * level's word from rawValue(), and adds the data map only when it holds entries.
 */
#include "Diagnostics/Breadcrumb.h"

#include "Support/Log.h"

QString Breadcrumb::rawValue(Level level)
{
    switch (level) {
    case Level::debug: return QStringLiteral("debug");
    case Level::info: return QStringLiteral("info");
    case Level::warning: return QStringLiteral("warning");
    case Level::error: return QStringLiteral("error");
    case Level::fatal: return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enum, which then reads as the default level.
    return QStringLiteral("info");
}

QJsonObject Breadcrumb::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("timestamp"), Log::timestamp(timestamp));
    object.insert(QStringLiteral("level"), rawValue(level));
    object.insert(QStringLiteral("category"), category);
    object.insert(QStringLiteral("message"), message);
    if (!data.isEmpty()) {
        QJsonObject d;
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            d.insert(it.key(), it.value());
        object.insert(QStringLiteral("data"), d);
    }
    return object;
}
