/*
 * Puts the status and the shortened body into one text, such as "HTTP 404: gone".
 */
#include "Support/HTTPError.h"

#include "Support/TextCut.h"

QString HTTPError::description() const
{
    return QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(": ") + TextCut::prefix(m_body, 300);
}
