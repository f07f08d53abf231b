/*
 * Watches the zone file and its folder, and on each event compares a fingerprint of the file with
 * the last one kept, so an event that changed nothing gives no report. start must run first: it
 * stores the handler and the baseline fingerprint, then connects the watcher.
 */
#include "Platform/LocaltimeZoneChangeSource.h"

#include "Platform/SystemTimeZone.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <ctime>

LocaltimeZoneChangeSource::LocaltimeZoneChangeSource(QString path) : m_path(std::move(path)) {}

LocaltimeZoneChangeSource::~LocaltimeZoneChangeSource() = default;

void LocaltimeZoneChangeSource::start(Handler handler)
{
    m_handler = std::move(handler);
    m_last = fingerprint();
    m_watcher.addPath(QFileInfo(m_path).absolutePath());
    if (QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, [this] { changed(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, [this] { changed(); });
}

QByteArray LocaltimeZoneChangeSource::fingerprint() const
{
    const QFileInfo info(m_path);
    QByteArray out = info.symLinkTarget().toUtf8();
    QFile file(m_path);
    // Reads at most 1 MiB (1 << 20 bytes); a file that cannot be opened leaves just the link
    // target as the fingerprint.
    if (file.open(QIODevice::ReadOnly))
        out += QCryptographicHash::hash(file.read(1 << 20), QCryptographicHash::Sha256);
    return out;
}

void LocaltimeZoneChangeSource::changed()
{
    // A replaced file drops out of the watch list; watch the new one.
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
    const QByteArray now = fingerprint();
    if (now == m_last)
        return;
    // Stored before the handler runs, so the next event is compared with the zone already
    // reported.
    m_last = now;
    ::tzset();
    SystemTimeZone::reread();
    if (m_handler)
        m_handler();
}
