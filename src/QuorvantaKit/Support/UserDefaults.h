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

// The application's own settings: an INI file read through QSettings, with
// registered defaults that answer for keys the user has not set (they are
// never written), typed readers that refuse values of the wrong type, and a
// signal for every change made through this object. The file is the user's
// alone (mode 0600), never written through a link. Safe to use from any thread.
//
// A settings file that cannot be read (it does not parse, it cannot be
// opened, a folder or something else stands in its place) is never written
// over: it is moved aside as "<name>.corrupt-<epoch seconds>.<ext>", the log
// says so, and the settings start afresh. damageNotice() then tells the app
// once, so that it can tell the user.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The application's settings file (AppInfo::settingsFilePath()).
    static UserDefaults &shared();
    // Where shared() keeps its file, without opening it.
    static QString sharedFilePath();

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
    // Writes what changed to the file; false when the file could not be written.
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

private:
    enum class Kind { boolean, integer, string };
    std::optional<QVariant> typed(const QString &key, Kind kind) const;
    void reportInvalid(const QString &key, const QVariant &raw) const;

    mutable std::mutex m_lock;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_defaults;
    mutable std::set<QString> m_reported;
    std::optional<QString> m_damageNotice;
};
