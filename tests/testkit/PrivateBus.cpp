/*
 * Runs a dbus-daemon as a child process and learns its address from the line it prints on standard
 * output; connect uses that address for each new client.
 */
#include "testkit/PrivateBus.h"

#include <QUuid>

namespace QuorvantaTest {

PrivateBus::PrivateBus()
{
    start();
}

void PrivateBus::start()
{
    // Cleared first so that a failed start leaves isRunning() false instead of keeping the
    // previous address.
    m_address.clear();
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // A configuration without service folders: the bus starts no service of
    // whatever desktop is installed, only the test's own fakes answer.
    m_daemon.setArguments({QStringLiteral("--config-file=" QV_TEST_SESSION_BUS_CONFIG), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray line;
    // The line can arrive in pieces; reading ends at its newline, or when no more output comes
    // within 5 seconds.
    while (!line.contains('\n') && m_daemon.waitForReadyRead(5000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
}

void PrivateBus::stop()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}

void PrivateBus::restart()
{
    stop();
    start();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    stop();
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    // Qt hands back the existing connection for a name already in use, so the random suffix makes
    // each call a separate client.
    const QString unique = name + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_connections.append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}

} // namespace QuorvantaTest
