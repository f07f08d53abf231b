#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class SingleInstanceAdaptor;

// One running instance per user session. The first instance owns a name on
// the session bus and serves Activate() there; a later start finds the name
// taken, asks its owner to show itself and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString objectPath = QStringLiteral("/Application");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Application");

    // name is the bus name the instance owns, e.g. the application id.
    SingleInstance(QDBusConnection bus, QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        primary,   // this process owns the name now
        forwarded, // another instance owns it and was asked to show itself
        noBus,     // no session bus: the process runs on its own
    };
    // Tries to own the name; when another process owns it, calls its Activate().
    Outcome claim();

signals:
    // A later start asked this instance to show itself.
    void activationRequested();
    // The bus dropped the connection that holds the name (or went away): the
    // name is no longer this process's, and a later start would run beside it.
    void connectionLost();

private:
    friend class SingleInstanceAdaptor;

    QDBusConnection m_bus;
    QString m_name;
    bool m_owned = false;
};
