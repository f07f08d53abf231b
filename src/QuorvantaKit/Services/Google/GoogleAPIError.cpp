/*
 * Picks the text that describes a refused request: a 403 mentioning "insufficient" becomes advice
 * to sign in again, other errors keep their message.
 */
#include "Services/Google/GoogleAPIError.h"

#include <QCoreApplication>

QString GoogleAPIError::description() const
{
    if (m_status == 403 && m_message.contains(QLatin1String("insufficient"), Qt::CaseInsensitive))
        return QCoreApplication::translate(
            "GoogleAPIError",
            "Quorvanta is missing a Google permission. Sign out and sign in again, allowing all requested access.");
    return m_message;
}
