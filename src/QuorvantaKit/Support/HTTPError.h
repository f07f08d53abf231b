#pragma once

#include "Support/Error.h"

#include <QByteArray>

// An HTTP answer outside 200-299, thrown by callers that need a success.
class HTTPError : public ErrorBase<HTTPError> {
public:
    HTTPError(int status, QString body) : m_status(status), m_body(std::move(body)) {}
    // The body bytes decoded as UTF-8, invalid sequences replaced.
    static HTTPError fromBytes(int status, const QByteArray &body) { return HTTPError(status, QString::fromUtf8(body)); }

    QString typeName() const override { return QStringLiteral("QuorvantaKit.HTTPError"); }
    qint64 code() const override { return m_status; }
    // "HTTP " + status + ": " + the first 300 characters of the body; not localised.
    QString description() const override;
    void addLogFields(QVariantMap &fields) const override { fields.insert(QStringLiteral("http.status"), m_status); }

    int status() const { return m_status; }
    const QString &body() const { return m_body; }

private:
    int m_status;
    QString m_body;
};
