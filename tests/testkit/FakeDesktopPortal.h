#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

namespace QuorvantaTest {

// The desktop portal's settings interface (org.freedesktop.portal.Settings at
// /org/freedesktop/portal/desktop) on the session bus, answering from values
// the test sets and sending SettingChanged when one changes. Only one may run
// per bus; it is taken off the bus when destroyed.
class FakeDesktopPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakeDesktopPortal();
    ~FakeDesktopPortal() override;

    // False when no session bus is there or the name is taken.
    bool isRegistered() const { return m_registered; }
    // Sets a value; with `announce`, sends SettingChanged as a desktop would.
    void set(const QString &ns, const QString &key, const QVariant &value, bool announce = true);

public slots:
    QDBusVariant ReadOne(const QString &ns, const QString &key);

signals:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    QHash<QString, QVariant> m_values;
    bool m_registered = false;
};

} // namespace QuorvantaTest
