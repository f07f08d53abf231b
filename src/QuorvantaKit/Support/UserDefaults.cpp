#include "Support/UserDefaults.h"

#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Support/OwnerOnlyFolder.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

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

// Whether QSettings refuses these bytes as an INI file. Some faults pass
// when it opens a file (a line without "=", a "#" comment, a stray byte on a
// line of its own) and show only when it first saves, as an error status it
// then keeps for the rest of the run; reading every key finds them at once.
// The bytes are looked at in a private copy: QSettings objects of one path
// share what they have read and what they have yet to write.
bool refusedAsIni(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        return false;
    QTemporaryFile copy(QDir(QDir::tempPath()).filePath(QStringLiteral("quorvanta-settings-XXXXXX.conf")));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return false; // cannot tell; the save goes on as QSettings does it
    QSettings probe(copy.fileName(), QSettings::IniFormat);
    probe.allKeys();
    return probe.status() == QSettings::FormatError;
}

// The bytes of the regular file at `path`, without following a link; none
// when it is something else or cannot be read.
std::optional<QByteArray> regularFileBytes(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.readAll();
}

// What stands at the settings path, when it is not a settings file QSettings can read and save.
std::optional<QString> damage(const QString &filePath)
{
    const QByteArray name = QFile::encodeName(filePath);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return std::nullopt; // missing: made afresh
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("directory");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not_a_file");
    const auto bytes = regularFileBytes(filePath);
    if (!bytes)
        return QStringLiteral("unreadable");
    if (refusedAsIni(*bytes))
        return QStringLiteral("format");
    QSettings probe(filePath, QSettings::IniFormat);
    probe.allKeys();
    if (probe.status() == QSettings::FormatError)
        return QStringLiteral("format");
    if (probe.status() != QSettings::NoError)
        return QStringLiteral("unreadable");
    return std::nullopt;
}

// The file a link in the settings file's place leads to, when reading and
// saving through it keeps the settings the user's: a regular file of the
// user's own inside the home folder. None for a link that leads nowhere, in
// a loop, or out of the user's files.
std::optional<QString> linkTarget(const QString &linkPath)
{
    const QString target = QFileInfo(linkPath).canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    struct stat info {};
    if (::lstat(QFile::encodeName(target).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_uid != ::getuid())
        return std::nullopt;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    if (home.isEmpty() || home == QLatin1String("/") || !target.startsWith(home + QLatin1Char('/')))
        return std::nullopt;
    return target;
}

bool isLink(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// QSettings saves by itself once the event loop runs after a change. Those
// saves go through UserDefaults::sync() instead, so that each one looks at
// the file first and says whether it landed. Queued, because a save may
// replace this object.
class SettingsFile final : public QSettings {
public:
    SettingsFile(const QString &path, UserDefaults *owner) : QSettings(path, QSettings::IniFormat), m_owner(owner) {}

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        QMetaObject::invokeMethod(m_owner, [owner = m_owner] { owner->sync(); }, Qt::QueuedConnection);
        return true;
    }

private:
    UserDefaults *m_owner;
};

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
            OwnerOnlyFolder::makeFileOwnerOnly(to);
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
    QString path = filePath;
    std::optional<QString> reason;
    if (isLink(filePath)) {
        // A dotfile manager's link: the settings live in the file it leads to,
        // and saves replace that file in its own folder, keeping the link.
        if (const auto target = linkTarget(filePath)) {
            path = *target;
            Log::shared().write(Log::Level::info, Log::Category::app, QStringLiteral("settings.link_followed"),
                                std::nullopt, {});
        } else {
            reason = QStringLiteral("link");
        }
    }
    if (!reason)
        reason = damage(path);
    if (reason) {
        const QString damaged = *reason == QLatin1String("link") ? filePath : path;
        const auto backup = moveAside(damaged);
        Log::Fields fields{{QStringLiteral("reason"), *reason}, {QStringLiteral("moved"), backup.has_value()}};
        if (backup)
            fields.insert(QStringLiteral("backup"), *backup);
        Log::shared().write(Log::Level::error, Log::Category::app, QStringLiteral("settings.damaged"),
                            QStringLiteral("The settings file could not be read; the settings start afresh."), fields);
        // Named by its path when it lies beside the file a link led to.
        if (backup)
            m_damageNotice = QFileInfo(damaged).absolutePath() == QFileInfo(filePath).absolutePath()
                                 ? *backup
                                 : QFileInfo(damaged).dir().filePath(*backup);
    }
    secureFile(path);
    m_settings = openSettings(path);
    m_stamp = stampOf(path);
}

UserDefaults::~UserDefaults() = default;

std::unique_ptr<QSettings> UserDefaults::openSettings(const QString &path)
{
    auto settings = std::make_unique<SettingsFile>(path, this);
    // Its saves are asked for on this object's thread, whichever thread opened it.
    if (thread() != settings->thread())
        settings->moveToThread(thread());
    return settings;
}

std::optional<UserDefaults::FileStamp> UserDefaults::stampOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size,
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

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
    bool setAside = false;
    bool written = false;
    {
        std::lock_guard guard(m_lock);
        setAside = setAsideIfRefused();
        written = writeLocked();
        // Whatever wrote the file meanwhile, it stays the user's alone.
        const QString path = m_settings->fileName();
        secureFile(path);
        m_stamp = stampOf(path);
    }
    if (setAside)
        emit damaged();
    return written;
}

bool UserDefaults::writeLocked()
{
    // QSettings keeps the first error of its life, also when every later
    // write lands. A fresh object (it shares the changes not yet written, and
    // writes them as it opens) has the status of this write alone.
    if (m_settings->status() != QSettings::NoError) {
        const QString path = m_settings->fileName();
        auto fresh = openSettings(path);
        m_settings = std::move(fresh);
    }
    m_settings->sync();
    // A file changed by someone else that QSettings reads only in part has
    // this object's keys written all the same: only a failed write fails.
    return m_settings->status() != QSettings::AccessError;
}

bool UserDefaults::setAsideIfRefused()
{
    const QString path = m_settings->fileName();
    const auto stamp = stampOf(path);
    if (!stamp || stamp == m_stamp)
        return false; // as this object left it
    const auto bytes = regularFileBytes(path);
    if (!bytes || !refusedAsIni(*bytes))
        return false;
    // Written over, it would lose what QSettings cannot read and, read in part,
    // what this object holds: it is kept aside and the settings go on from here.
    QVariantMap held;
    for (const QString &key : m_settings->allKeys())
        held.insert(key, m_settings->value(key));
    const auto backup = moveAside(path);
    Log::Fields fields{{QStringLiteral("reason"), QStringLiteral("format")}, {QStringLiteral("moved"), backup.has_value()}};
    if (backup)
        fields.insert(QStringLiteral("backup"), *backup);
    Log::shared().write(Log::Level::error, Log::Category::app, QStringLiteral("settings.damaged"),
                        QStringLiteral("The settings file changed into one that cannot be read; it was kept aside."),
                        fields);
    if (!backup)
        return false;
    secureFile(path);
    // The old object writes what it has pending into the new file as it goes;
    // the fresh one then writes everything this object holds.
    m_settings.reset();
    m_settings = openSettings(path);
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    m_damageNotice = *backup;
    return true;
}
