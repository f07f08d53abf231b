/*
 * Keeps reports as files between writing and upload. A new report is written under a hidden
 * temporary name, renamed into place, and then the folder is trimmed to its caps. Listing gives
 * the names that reading and removing take, and reading checks the content again before handing it
 * out. The lock covers writing, listing and removing, and is not recursive.
 */
#include "Diagnostics/ReportSpool.h"

#include "Support/BoundedFile.h"
#include "Support/Log.h"
#include "Support/OwnerOnlyFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Leaves out temporary and set-aside files, which end differently.
bool isReportName(const QString &name)
{
    return name.endsWith(QLatin1String(".json")) && !name.startsWith(QLatin1Char('.'));
}

const QString setAsideSuffix = QStringLiteral(".set-aside");

bool isSetAsideName(const QString &name) { return name.endsWith(setAsideSuffix) && !name.startsWith(QLatin1Char('.')); }

} // namespace

ReportSpool::ReportSpool(QString directory, int maxFiles, qint64 maxBytes)
    : m_directory(std::move(directory)), m_maxFiles(maxFiles), m_maxBytes(maxBytes)
{
}

QString ReportSpool::write(const QByteArray &json)
{
    if (json.size() > m_maxBytes)
        return {};
    std::lock_guard guard(m_lock);
    OwnerOnlyFolder::make(m_directory);
    // Reports are written only into a folder that is the user's alone (one
    // others may enter is narrowed first), never through a link.
    if (!OwnerOnlyFolder::isOwnerOnly(m_directory))
        return {};
    // Zero padding makes name order match number order: time 1700000000000 and sequence 7 begin
    // "1700000000000-000007-". The sequence orders writes within one millisecond, and the random
    // part keeps names from different spools apart.
    const QString name = QStringLiteral("%1-%2-%3.json")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                             .arg(++m_sequence, 6, 10, QLatin1Char('0'))
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    const QDir dir(m_directory);
    const QByteArray temporary = QFile::encodeName(dir.filePath(QLatin1Char('.') + name + QStringLiteral(".tmp")));
    // O_EXCL refuses a name that already exists, links included, and the mode applies from
    // creation on.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const char *data = json.constData();
    qsizetype left = json.size();
    bool ok = true;
    while (left > 0) {
        // One call may take only part of the data, so the loop moves on by what was written.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    // Flushed before the rename, so that the final name does not appear ahead of its content after
    // a power loss. The call comes first in the condition so that it runs even after a failed
    // write.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok || ::rename(temporary.constData(), QFile::encodeName(dir.filePath(name)).constData()) != 0) {
        ::unlink(temporary.constData());
        return {};
    }
    enforceCaps(name);
    return name;
}

QStringList ReportSpool::pending() const
{
    std::lock_guard guard(m_lock);
    QStringList names;
    for (const QString &name : QDir(m_directory).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (isReportName(name))
            names.push_back(name);
    return names;
}

QByteArray ReportSpool::read(const QString &name) const
{
    const QString path = QDir(m_directory).filePath(name);
    BoundedFile::Failure failure{};
    const std::optional<QByteArray> bytes = BoundedFile::read(path, m_maxBytes, BoundedFile::Longer::refuse, &failure);
    QString why;
    if (bytes) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            return *bytes;
        why = QStringLiteral("not_json");
    } else if (failure == BoundedFile::Failure::missing) {
        // A report removed since it was listed is no fault, so nothing is logged.
        return {};
    } else {
        why = BoundedFile::rawValue(failure);
    }
    // Not a report this program wrote: kept out of the uploads, and out of the way.
    QFile::rename(path, path + setAsideSuffix);
    Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("reports.set_aside"), std::nullopt,
                        {{QStringLiteral("file"), name}, {QStringLiteral("reason"), why}});
    return {};
}

void ReportSpool::remove(const QString &name)
{
    std::lock_guard guard(m_lock);
    QFile::remove(QDir(m_directory).filePath(name));
}

void ReportSpool::clear()
{
    // Runs before the lock is taken, because pending() and remove() each take it themselves.
    for (const QString &name : pending())
        remove(name);
    std::lock_guard guard(m_lock);
    // QDir::System also lists pipes and broken links, which may have been set aside. Temporary
    // files left by an interrupted write go too.
    for (const QString &name : QDir(m_directory).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name))
        if (isSetAsideName(name) || (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".json.tmp"))))
            QFile::remove(QDir(m_directory).filePath(name));
}

// The caller holds the lock. Names sort oldest first, so removal starts with the oldest and stops
// once both caps hold: 101 files under a cap of 100 lose one if the bytes fit.
void ReportSpool::enforceCaps(const QString &keep)
{
    QFileInfoList files;
    for (const QFileInfo &info : QDir(m_directory).entryInfoList(QDir::Files, QDir::Name))
        if (isReportName(info.fileName()))
            files.push_back(info);
    qint64 bytes = 0;
    for (const auto &info : files)
        bytes += info.size();
    qsizetype count = files.size();
    for (const auto &info : files) {
        if (count <= m_maxFiles && bytes <= m_maxBytes)
            break;
        // The report just written stays, even if a clock set back sorts it first.
        if (info.fileName() == keep)
            continue;
        // Only a file really removed lowers the totals; after a failure the next oldest is tried.
        if (QFile::remove(info.absoluteFilePath())) {
            bytes -= info.size();
            --count;
        }
    }
}
