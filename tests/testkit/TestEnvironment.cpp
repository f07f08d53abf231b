/*
 * Points a test process at folders under a given root, changes single environment variables for a
 * limited scope, and loads fixture files. Environment variables belong to the whole process, so
 * the folders must be set before other code looks them up.
 */
#include "testkit/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace QuorvantaTest {

void useIsolatedFolders(const QString &root)
{
    const auto make = [&](const char *name, const QString &sub) {
        const QString path = QDir(root).filePath(sub);
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    make("HOME", QStringLiteral("home"));
    make("XDG_CONFIG_HOME", QStringLiteral("config"));
    make("XDG_DATA_HOME", QStringLiteral("data"));
    make("XDG_STATE_HOME", QStringLiteral("state"));
    make("XDG_CACHE_HOME", QStringLiteral("cache"));
    make("TMPDIR", QStringLiteral("tmp"));
    make("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    // The XDG rules want the runtime folder open to its owner alone (0700).
    QFile::setPermissions(QDir(root).filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
{
    qputenv(name, value);
}

ScopedEnv::ScopedEnv(const char *name) : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
{
    qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    // qgetenv gives an empty array both for an unset variable and for an empty one; m_wasSet keeps
    // them apart. Objects nested on one variable must end in reverse order.
    if (m_wasSet)
        qputenv(m_name.constData(), m_previous);
    else
        qunsetenv(m_name.constData());
}

QString fixturePath(const QString &relative)
{
    return QDir(QStringLiteral(QV_TEST_FIXTURES)).filePath(relative);
}

QByteArray readFixture(const QString &relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture: " + relative.toStdString());
    return file.readAll();
}

} // namespace QuorvantaTest
