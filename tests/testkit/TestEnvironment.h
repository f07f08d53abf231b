#pragma once

#include <QByteArray>
#include <QString>

namespace QuorvantaTest {

// Points HOME and the XDG folders at folders under root.
void useIsolatedFolders(const QString &root);

// Sets an environment variable for the life of the object and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value);
    // Unsets the variable for the life of the object.
    explicit ScopedEnv(const char *name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// The path of a file under tests/fixtures.
QString fixturePath(const QString &relative);
QByteArray readFixture(const QString &relative);

} // namespace QuorvantaTest
