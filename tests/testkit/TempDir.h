#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace QuorvantaTest {

// A temporary folder removed with the object, with small file helpers.
class TempDir {
public:
    TempDir() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const { return QFileInfo::exists(filePath(name)); }

private:
    QTemporaryDir m_dir;
};

} // namespace QuorvantaTest
