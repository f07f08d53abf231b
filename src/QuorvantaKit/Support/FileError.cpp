#include "Support/FileError.h"

#include <QCoreApplication>

#include <cstring>

QString FileError::description() const
{
    char buffer[256];
    // The GNU strerror_r gives a pointer to the text, not always into the buffer.
    const QString reason = QString::fromLocal8Bit(::strerror_r(m_code, buffer, sizeof buffer));
    if (m_kind == Kind::keptUnreadable)
        return QCoreApplication::translate("FileError", "The existing file was kept: it could not be read or set aside (%1).")
            .arg(reason);
    return reason;
}
