/*
 * Gives callers of std::exception the text of description() through what().
 */
#include "Support/Error.h"

#include <QCoreApplication>

Error::~Error() = default;

const char *Error::what() const noexcept
{
    try {
        // Stored in the object because the returned pointer must outlive this call; another what()
        // replaces it.
        m_what = description().toStdString();
    } catch (...) {
        return "error";
    }
    return m_what.c_str();
}

QString CancellationError::description() const
{
    return QCoreApplication::translate("CancellationError", "The operation was cancelled.");
}
