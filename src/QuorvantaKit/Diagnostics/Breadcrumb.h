#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

// One step that led up to an event: kept by the reporting client in a short
// ring and sent with the next event.
struct Breadcrumb {
    enum class Level { debug, info, warning, error, fatal };

    QDateTime timestamp;
    Level level = Level::info;
    QString category;
    QString message;
    QMap<QString, QString> data;

    bool operator==(const Breadcrumb &) const = default;

    static QString rawValue(Level level);
    QJsonObject toJSON() const;
};
