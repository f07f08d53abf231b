/*
 * Writes and reads whole files by name inside a temporary folder, creating parent folders as
 * needed.
 */
#include "testkit/TempDir.h"

#include <QFile>
#include <QFileInfo>

namespace QuorvantaTest {

void TempDir::write(const QString &name, const QByteArray &bytes) const
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray TempDir::read(const QString &name) const
{
    QFile file(filePath(name));
    // An unopenable file gives the same result as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace QuorvantaTest
