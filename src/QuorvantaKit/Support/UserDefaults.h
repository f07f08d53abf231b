#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <sys/types.h>

// The application's own settings: an INI file read through QSettings, with
// registered defaults that answer for keys the user has not set (they are
// never written), typed readers that refuse values of the wrong type, and a
// signal for every change made through this object. The file is the user's
// alone (mode 0600). Safe to use from any thread.
//
// A link in the file's place (as dotfile managers keep it) is read and
// written through when it leads to a regular file of the user's own inside
// the home folder; saves then replace that file atomically in its own folder
// and the link stays. A link that leads nowhere or out of the user's files is
// never written through: it is treated as a damaged file (below).
//
// A settings file that cannot be read (it does not parse, QSettings would
// refuse it at its first save, it cannot be opened, a folder or something
// else stands in its place) is never written over: it is moved aside as
// "<name>.corrupt-<epoch seconds>.<ext>", the log says so, and the settings
// start afresh. A file that changed on disk into one QSettings refuses while
// the app runs is moved aside the same way before the next save, which then
// writes everything this object holds. takeDamageNotice() tells the app once
// per file moved aside, and damaged() says that there is one to take.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The application's settings file (AppInfo::settingsFilePath()).
    static UserDefaults &shared();
    // Where shared() keeps its file, without opening it.
    static QString sharedFilePath();

    // The file read and written: the settings path, or the file its link leads to.
    QString filePath() const;

    // Adds to (or replaces among) the registered defaults.
    void registerDefaults(const QVariantMap &defaults);
    std::optional<QVariant> registeredDefault(const QString &key) const;

    // The stored value, or the registered default; absent when neither exists.
    std::optional<QVariant> value(const QString &key) const;
    bool hasStoredValue(const QString &key) const;

    // Typed readers. A stored value of another type is reported once in the
    // log and read as if it were not stored (the registered default, else false / 0 / absent).
    bool boolean(const QString &key) const;
    qint64 integer(const QString &key) const;
    std::optional<QString> string(const QString &key) const;

    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Forgets every stored value (registered defaults stay).
    void clear();
    // Writes what changed to the file; false when this write did not reach
    // the file (an earlier failed write does not count).
    bool sync();

    // Makes the settings file safe to write: no link in its place, and a
    // regular file of mode 0600 (created when missing, narrowed when wider).
    static void secureFile(const QString &filePath);

    // The name the unreadable settings file was moved to when this object
    // started afresh; given once, then none.
    std::optional<QString> takeDamageNotice();
    // The name a damaged settings file is moved to: "a.conf" -> "a.corrupt-<seconds>.conf".
    static QString corruptName(const QString &fileName, qint64 epochSeconds);

signals:
    // A value was set or removed through this object.
    void changed(const QString &key);
    // A damaged settings file was moved aside while the app ran; takeDamageNotice() names it.
    void damaged();

private:
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static std::optional<FileStamp> stampOf(const QString &path);
    std::unique_ptr<QSettings> openSettings(const QString &path);
    bool setAsideIfRefused();
    bool writeLocked();

    enum class Kind { boolean, integer, string };
    std::optional<QVariant> typed(const QString &key, Kind kind) const;
    void reportInvalid(const QString &key, const QVariant &raw) const;

    mutable std::mutex m_lock;
    std::unique_ptr<QSettings> m_settings;
    // The file as this object last read or wrote it: a change by anybody else
    // is looked at before the next save.
    std::optional<FileStamp> m_stamp;
    QVariantMap m_defaults;
    mutable std::set<QString> m_reported;
    std::optional<QString> m_damageNotice;
};
