#include "Diagnostics/ReportSpool.h"

#include "Support/OwnerOnlyFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool isReportName(const QString &name)
{
    return name.endsWith(QLatin1String(".json")) && !name.startsWith(QLatin1Char('.'));
}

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
    const QString name = QStringLiteral("%1-%2-%3.json")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                             .arg(++m_sequence, 6, 10, QLatin1Char('0'))
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    const QDir dir(m_directory);
    const QByteArray temporary = QFile::encodeName(dir.filePath(QLatin1Char('.') + name + QStringLiteral(".tmp")));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const char *data = json.constData();
    qsizetype left = json.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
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
    QFile file(QDir(m_directory).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void ReportSpool::remove(const QString &name)
{
    std::lock_guard guard(m_lock);
    QFile::remove(QDir(m_directory).filePath(name));
}

void ReportSpool::clear()
{
    for (const QString &name : pending())
        remove(name);
}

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
        if (info.fileName() == keep)
            continue;
        if (QFile::remove(info.absoluteFilePath())) {
            bytes -= info.size();
            --count;
        }
    }
}
