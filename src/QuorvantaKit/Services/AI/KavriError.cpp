/*
 * Turns a failed request into text for the user and fields for the log.
 */
#include "Services/AI/KavriError.h"

#include <QCoreApplication>

QString KavriError::description() const
{
    if (m_kind == Kind::emptyResponse)
        return QCoreApplication::translate("KavriError", "Kavri returned an empty response.");
    // A 429 shows the server's own message when there is one, while a 401 replaces it with fixed
    // text.
    if (m_status == 429)
        return m_message.isEmpty() ? QCoreApplication::translate("KavriError", "Vextara rate limit or quota reached. Try again shortly.")
                                   : m_message;
    if (m_status == 401)
        return QCoreApplication::translate("KavriError", "Quorvanta AI sign-in expired. Try again.");
    return QCoreApplication::translate("KavriError", "Kavri API error (%1): %2").arg(m_status).arg(m_message);
}

void KavriError::addLogFields(QVariantMap &fields) const
{
    // An empty response has no HTTP status, so it is logged under its own key.
    if (m_kind == Kind::http)
        fields.insert(QStringLiteral("http.status"), m_status);
    else
        fields.insert(QStringLiteral("kavri"), QStringLiteral("empty_response"));
}
