#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A folder of the user's own for the tray item's images, which panels read by
// path. It lives in the user's runtime folder, else in the cache folder, as
// "quorvanta-icons" with mode 0700. Nothing here follows a link or writes
// into anything another user could have prepared: a base folder counts only
// when it is the user's and writable by nobody else, the private folder only
// when the user owns it, each image gets a new folder of its own, and its
// file is made exclusively and renamed into place.
class PrivateIconFolder {
public:
    static inline const QString folderName = QStringLiteral("quorvanta-icons");

    // $XDG_RUNTIME_DIR, then the user's cache folder.
    static QStringList standardBases();

    // The first usable base. Images of earlier runs in it are removed.
    explicit PrivateIconFolder(const QStringList &bases);
    ~PrivateIconFolder();
    PrivateIconFolder(const PrivateIconFolder &) = delete;
    PrivateIconFolder &operator=(const PrivateIconFolder &) = delete;

    bool isUsable() const { return m_fd >= 0; }
    // The private folder's path; empty when no base was usable.
    const QString &path() const { return m_path; }

    // Writes the bytes as <name>.png in a new folder of its own and answers
    // that folder's path; empty on failure or for a name that is not a plain
    // file name of letters, digits, '-', '_' and '.'.
    QString write(const QString &name, const QByteArray &png);

private:
    void removeOldImages();

    int m_fd = -1;
    QString m_path;
    QByteArray m_runToken;
    unsigned m_serial = 0;
};
