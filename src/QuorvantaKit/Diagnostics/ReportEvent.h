#pragma once

#include "Diagnostics/Breadcrumb.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One error or crash event as the reporting client stores and sends it.
struct ReportEvent {
    using Level = Breadcrumb::Level;

    struct User {
        QString id;
        QMap<QString, QString> data;
        // Filled only by code that sends personal data; the before-send hook clears them.
        std::optional<QString> ipAddress;
        std::optional<QString> email;
        std::optional<QString> username;

        bool operator==(const User &) const = default;
    };

    struct Exception {
        QString type;
        QString value;
        bool operator==(const Exception &) const = default;
    };

    QString eventID; // 32 lower-case hex digits
    QDateTime timestamp;
    Level level = Level::error;
    std::optional<QString> message;
    QStringList fingerprint;
    QMap<QString, QString> tags;
    std::optional<QVariantMap> extra;
    std::optional<User> user;
    QList<Exception> exceptions;
    QList<Breadcrumb> breadcrumbs;
    QStringList stacktrace; // "module+0xoffset" per frame
    std::optional<QString> serverName;
    std::optional<QJsonObject> request;
    QString release;
    QString dist;
    QString environment;

    bool operator==(const ReportEvent &) const = default;

    // The JSON object sent to the report endpoint, "type": "event".
    QJsonObject toJSON() const;
};
