#pragma once

#include "Platform/TimeZoneChangeSource.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QString>

// Time-zone change reports from /etc/localtime (the zone that systemd's
// timedated, the desktop's settings and package scripts all write). The file
// is usually replaced rather than rewritten, so its folder is watched too;
// a report is made only when the zone's link target or content changed. The
// process's C library zone and the kept SystemTimeZone are reloaded before
// the report, so local times read afterwards use the new zone.
class LocaltimeZoneChangeSource final : public TimeZoneChangeSource {
public:
    explicit LocaltimeZoneChangeSource(QString path = QStringLiteral("/etc/localtime"));
    ~LocaltimeZoneChangeSource() override;

    void start(Handler handler) override;

private:
    QByteArray fingerprint() const;
    void changed();

    QString m_path;
    Handler m_handler;
    QFileSystemWatcher m_watcher;
    QByteArray m_last;
};
