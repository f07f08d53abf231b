#include "Services/AI/KavriError.h"

#include <QCoreApplication>

QString KavriError::description() const
{
    const char *ctx = "KavriError";
    if (m_kind == Kind::emptyResponse)
        return QCoreApplication::translate(ctx, "Kavri returned an empty response.");
    if (m_status == 429)
        return m_message.isEmpty() ? QCoreApplication::translate(ctx, "Vextara rate limit or quota reached. Try again shortly.")
                                   : m_message;
    if (m_status == 401)
        return QCoreApplication::translate(ctx, "Quorvanta AI sign-in expired. Try again.");
    return QCoreApplication::translate(ctx, "Kavri API error (%1): %2").arg(m_status).arg(m_message);
}

void KavriError::addLogFields(QVariantMap &fields) const
{
    if (m_kind == Kind::http)
        fields.insert(QStringLiteral("http.status"), m_status);
    else
        fields.insert(QStringLiteral("kavri"), QStringLiteral("empty_response"));
}
