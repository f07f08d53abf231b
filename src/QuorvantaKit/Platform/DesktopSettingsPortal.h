#pragma once

#include <QObject>
#include <QString>
#include <QDBusVariant>
#include <QVariant>

#include <functional>
#include <optional>

// The desktop portal's settings (org.freedesktop.portal.Settings on the
// session bus): reads one value and reports changes of the namespaces it is
// asked about. Without a session bus or a portal every read gives none and no
// change is reported.
class DesktopSettingsPortal final : public QObject {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const QString &ns, const QString &key, const QVariant &value)>;

    DesktopSettingsPortal();
    ~DesktopSettingsPortal() override;

    bool isAvailable() const { return m_available; }
    // The value of one key, unwrapped from its D-Bus variants; none when the
    // portal has no such key or does not answer within a quarter second.
    std::optional<QVariant> read(const QString &ns, const QString &key) const;
    // Reports every SettingChanged signal; call once.
    void watch(ChangeHandler handler);

    // A D-Bus value with its variant wrappers taken off.
    static QVariant unwrap(QVariant value);

private slots:
    void settingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    bool m_available = false;
    bool m_watching = false;
    ChangeHandler m_handler;
};
