/*
 * Carries the HTTP status and message of a refused Google request as an exception, with the status
 * serving as error code and log field too.
 */
#pragma once

#include "Support/Error.h"

// A Google API answer outside 200-299 that is neither retried nor repaired.
class GoogleAPIError : public ErrorBase<GoogleAPIError> {
public:
    GoogleAPIError(int status, QString message) : m_status(status), m_message(std::move(message)) {}

    QString typeName() const override { return QStringLiteral("QuorvantaKit.GoogleAPIError"); }
    qint64 code() const override { return m_status; }
    QString description() const override;
    void addLogFields(QVariantMap &fields) const override { fields.insert(QStringLiteral("http.status"), m_status); }

    int status() const { return m_status; }
    // The text given at construction, even where description() replaces it with advice.
    const QString &message() const { return m_message; }

private:
    int m_status;
    QString m_message;
};
