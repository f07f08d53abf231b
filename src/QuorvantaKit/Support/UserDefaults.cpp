#include "Support/UserDefaults.h"

#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Support/OwnerOnlyFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A value as the given kind, or absent when it is of another type. INI files
// give every value back as text, so text is parsed strictly.
std::optional<QVariant> convert(const QVariant &raw, int kind)
{
    const int type = raw.typeId();
    switch (kind) {
    case 0: // boolean
        if (type == QMetaType::Bool)
            return raw;
        if (type == QMetaType::QString) {
            const QString text = raw.toString().trimmed().toLower();
            if (text == QLatin1String("true") || text == QLatin1String("1"))
                return QVariant(true);
            if (text == QLatin1String("false") || text == QLatin1String("0"))
                return QVariant(false);
        }
        if (type == QMetaType::Int || type == QMetaType::LongLong) {
            const qint64 n = raw.toLongLong();
            if (n == 0 || n == 1)
                return QVariant(n == 1);
        }
        return std::nullopt;
    case 1: // integer
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong)
            return QVariant(raw.toLongLong());
        if (type == QMetaType::QString) {
            bool ok = false;
            const qint64 n = raw.toString().trimmed().toLongLong(&ok);
            if (ok)
                return QVariant(n);
        }
        return std::nullopt;
    default: // string
        if (type == QMetaType::QString)
            return raw;
        return std::nullopt;
    }
}

void logSettingsFile(const QString &event)
{
    Log::shared().write(Log::Level::warning, Log::Category::app, event, std::nullopt, {});
}

// What stands at the settings path, when it is not a settings file QSettings can read.
std::optional<QString> damage(const QString &filePath)
{
    const QByteArray name = QFile::encodeName(filePath);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return std::nullopt; // missing: made afresh
    if (S_ISLNK(info.st_mode))
        return std::nullopt; // a link is removed by secureFile
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("directory");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not_a_file");
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("unreadable");
    ::close(fd);
    const QSettings probe(filePath, QSettings::IniFormat);
    if (probe.status() == QSettings::FormatError)
        return QStringLiteral("format");
    if (probe.status() != QSettings::NoError)
        return QStringLiteral("unreadable");
    return std::nullopt;
}

// A damaged file set aside holds what the settings held: readable by its
// owner only, whatever mode the original had (a folder keeps its own).
void settingsCopyOwnerOnly(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        ::fchmod(fd, 0600);
    ::close(fd);
}

// Moves the damaged file (or folder) aside under a name no file has yet;
// the new name, or none when it could not be moved.
std::optional<QString> moveAside(const QString &filePath)
{
    const QFileInfo info(filePath);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString backup = UserDefaults::corruptName(info.fileName(), now);
        if (attempt > 0)
            backup.insert(backup.lastIndexOf(QLatin1Char('.')), QLatin1Char('-') + QString::number(attempt));
        const QByteArray to = QFile::encodeName(info.dir().filePath(backup));
        if (::renameat2(AT_FDCWD, QFile::encodeName(filePath).constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
            == 0) {
            settingsCopyOwnerOnly(to);
            return backup;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString UserDefaults::corruptName(const QString &fileName, qint64 epochSeconds)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    return stem + QStringLiteral(".corrupt-") + QString::number(epochSeconds) + extension;
}

std::optional<QString> UserDefaults::takeDamageNotice()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_damageNotice, std::nullopt);
}

void UserDefaults::secureFile(const QString &filePath)
{
    // A missing folder is made the user's alone; an existing one keeps its mode
    // (it is the user's configuration folder, shared with other programs).
    OwnerOnlyFolder::make(QFileInfo(filePath).absolutePath());
    const QByteArray name = QFile::encodeName(filePath);
    struct stat link {};
    if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Saving through a link would write wherever it points: the link goes
        // and the settings start again in a file of their own.
        ::unlink(name.constData());
        logSettingsFile(QStringLiteral("settings.link_replaced"));
    }
    // The file holds the user's own texts: created owner-only, and narrowed when
    // it is wider. Saves replace it by a file with the same mode.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    ::close(fd);
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent) : QObject(parent)
{
    // Settings that cannot be read are never written over: what QSettings
    // writes holds only the keys it understood, and a folder in the file's
    // place would keep every save from landing.
    OwnerOnlyFolder::make(QFileInfo(filePath).absolutePath());
    if (const auto reason = damage(filePath)) {
        const auto backup = moveAside(filePath);
        Log::Fields fields{{QStringLiteral("reason"), *reason}, {QStringLiteral("moved"), backup.has_value()}};
        if (backup)
            fields.insert(QStringLiteral("backup"), *backup);
        Log::shared().write(Log::Level::error, Log::Category::app, QStringLiteral("settings.damaged"),
                            QStringLiteral("The settings file could not be read; the settings start afresh."), fields);
        if (backup)
            m_damageNotice = backup;
    }
    secureFile(filePath);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::shared()
{
    static UserDefaults *instance = new UserDefaults(sharedFilePath());
    return *instance;
}

QString UserDefaults::sharedFilePath()
{
    const QString path = AppInfo::settingsFilePath().value_or(QString());
    if (!path.isEmpty())
        return path;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("com.tarvel.quorvanta.conf"));
}

QString UserDefaults::filePath() const
{
    std::lock_guard guard(m_lock);
    return m_settings->fileName();
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard guard(m_lock);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

std::optional<QVariant> UserDefaults::registeredDefault(const QString &key) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_defaults.constFind(key);
    if (it == m_defaults.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QVariant> UserDefaults::value(const QString &key) const
{
    std::lock_guard guard(m_lock);
    if (m_settings->contains(key))
        return m_settings->value(key);
    const auto it = m_defaults.constFind(key);
    if (it == m_defaults.constEnd())
        return std::nullopt;
    return *it;
}

bool UserDefaults::hasStoredValue(const QString &key) const
{
    std::lock_guard guard(m_lock);
    return m_settings->contains(key);
}

std::optional<QVariant> UserDefaults::typed(const QString &key, Kind kind) const
{
    QVariant stored;
    std::optional<QVariant> fallback;
    bool isStored = false;
    {
        std::lock_guard guard(m_lock);
        isStored = m_settings->contains(key);
        if (isStored)
            stored = m_settings->value(key);
        const auto it = m_defaults.constFind(key);
        if (it != m_defaults.constEnd())
            fallback = *it;
    }
    if (isStored) {
        if (auto converted = convert(stored, static_cast<int>(kind)))
            return converted;
        reportInvalid(key, stored);
    }
    if (fallback)
        return convert(*fallback, static_cast<int>(kind));
    return std::nullopt;
}

void UserDefaults::reportInvalid(const QString &key, const QVariant &raw) const
{
    {
        std::lock_guard guard(m_lock);
        if (!m_reported.insert(key).second)
            return;
    }
    Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("settings.invalid_value"),
                        QStringLiteral("A stored setting has the wrong type; its default is used."),
                        {{QStringLiteral("key"), key}, {QStringLiteral("type"), QString::fromLatin1(raw.typeName())}});
}

bool UserDefaults::boolean(const QString &key) const { return typed(key, Kind::boolean).value_or(QVariant(false)).toBool(); }

qint64 UserDefaults::integer(const QString &key) const
{
    return typed(key, Kind::integer).value_or(QVariant(qint64(0))).toLongLong();
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    if (const auto value = typed(key, Kind::string))
        return value->toString();
    return std::nullopt;
}

void UserDefaults::set(const QString &key, const QVariant &value)
{
    {
        std::lock_guard guard(m_lock);
        m_settings->setValue(key, value);
        m_reported.erase(key);
    }
    emit changed(key);
}

void UserDefaults::remove(const QString &key)
{
    {
        std::lock_guard guard(m_lock);
        m_settings->remove(key);
        m_reported.erase(key);
    }
    emit changed(key);
}

void UserDefaults::clear()
{
    QStringList keys;
    {
        std::lock_guard guard(m_lock);
        keys = m_settings->allKeys();
        m_settings->clear();
        m_reported.clear();
    }
    for (const QString &key : keys)
        emit changed(key);
}

bool UserDefaults::sync()
{
    std::lock_guard guard(m_lock);
    m_settings->sync();
    bool written = m_settings->status() == QSettings::NoError;
    if (!written && m_settings->status() == QSettings::AccessError) {
        // The status keeps the first failure for good (a full disk once): the
        // file itself says whether this write went through. When it did, the
        // settings go on from a reader of the file with a clean status.
        auto fresh = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
        bool same = fresh->status() == QSettings::NoError;
        const QStringList keys = m_settings->allKeys();
        same = same && fresh->allKeys().size() == keys.size();
        for (const QString &key : keys) {
            if (!same)
                break;
            const QVariant mine = m_settings->value(key);
            const QVariant stored = fresh->value(key);
            same = fresh->contains(key) && (mine == stored || mine.toString() == stored.toString());
        }
        if (same) {
            m_settings = std::move(fresh);
            written = true;
        }
    }
    // Whatever wrote the file meanwhile, it stays the user's alone.
    secureFile(m_settings->fileName());
    return written;
}
