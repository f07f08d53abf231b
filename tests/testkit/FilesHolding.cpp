/*
 * Searches folders recursively, hidden files included, by reading each file whole and looking for
 * the UTF-8 bytes of each text; files that cannot be opened are passed over.
 */
#include "testkit/FilesHolding.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace QuorvantaTest {

QStringList filesHolding(const QStringList &folders, const QStringList &texts)
{
    QStringList found;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).isSymLink())
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            // The text "Token" is found as "Token" or "token" but not as "TOKEN", and each text
            // found adds its own line.
            for (const QString &text : texts)
                if (bytes.contains(text.toUtf8()) || bytes.contains(text.toLower().toUtf8()))
                    found.push_back(path + QStringLiteral(": ") + text);
        }
    }
    return found;
}

} // namespace QuorvantaTest
