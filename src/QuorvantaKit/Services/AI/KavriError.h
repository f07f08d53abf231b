/*
 * Carries either an HTTP failure with its status and message or an answer without text. Instances
 * come from the two factories, and callers branch on the kind and status, as KavriClient does for
 * its retry after a 401.
 */
#pragma once

#include "Support/Error.h"

// The error of one language-model request.
class KavriError : public ErrorBase<KavriError> {
public:
    // These numbers are what code() returns, so renumbering changes the reported codes.
    enum class Kind { http = 0, emptyResponse = 1 };

    static KavriError http(qint64 status, QString message) { return KavriError(Kind::http, status, std::move(message)); }
    // The status 0 is only a filler.
    static KavriError emptyResponse() { return KavriError(Kind::emptyResponse, 0, {}); }

    QString typeName() const override { return QStringLiteral("QuorvantaKit.KavriError"); }
    qint64 code() const override { return static_cast<qint64>(m_kind); }
    QString description() const override;
    void addLogFields(QVariantMap &fields) const override;

    Kind kind() const { return m_kind; }
    qint64 status() const { return m_status; }
    const QString &message() const { return m_message; }

private:
    KavriError(Kind kind, qint64 status, QString message) : m_kind(kind), m_status(status), m_message(std::move(message)) {}

    Kind m_kind;
    qint64 m_status;
    QString m_message;
};
