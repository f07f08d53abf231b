#pragma once

#include "Support/Error.h"

// A failure of a file operation, with the POSIX error number. The kind
// `keptUnreadable` is a save refused because the file it would replace could
// not be read: replacing it could lose the user's earlier records.
class FileError : public ErrorBase<FileError> {
public:
    enum class Kind { posix, keptUnreadable };

    explicit FileError(int posixCode, Kind kind = Kind::posix) : m_code(posixCode), m_kind(kind) {}

    QString typeName() const override { return QStringLiteral("QuorvantaKit.FileError"); }
    QString domain() const override { return QStringLiteral("POSIX"); }
    qint64 code() const override { return m_code; }
    QString description() const override;

    int posixCode() const { return m_code; }
    Kind kind() const { return m_kind; }

private:
    int m_code;
    Kind m_kind;
};
