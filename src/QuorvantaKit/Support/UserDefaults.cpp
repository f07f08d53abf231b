#include "Support/UserDefaults.h"

#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Support/OwnerOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace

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

void UserDefaults::sync()
{
    std::lock_guard guard(m_lock);
    m_settings->sync();
    // Whatever wrote the file meanwhile, it stays the user's alone.
    secureFile(m_settings->fileName());
}
