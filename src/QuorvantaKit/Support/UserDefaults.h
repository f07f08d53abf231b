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
    void sync();

    // Makes the settings file safe to write: no link in its place, and a
    // regular file of mode 0600 (created when missing, narrowed when wider).
    static void secureFile(const QString &filePath);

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
};
