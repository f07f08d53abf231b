#pragma once

#include "Support/Error.h"

// A failed write or delete in the secret store. The status keeps the
// keychain result codes the rest of the system knows.
class KeychainError : public ErrorBase<KeychainError> {
public:
    enum Status : qint32 {
        itemNotFound = -25300,
        notAvailable = -25291,       // no secret store reachable
        interactionNotAllowed = -25308, // the store is locked
        authFailed = -25293,
        failed = -50,
    };

    explicit KeychainError(qint32 status, QString detail = {}) : m_status(status), m_detail(std::move(detail)) {}

    QString typeName() const override { return QStringLiteral("QuorvantaKit.KeychainError"); }
    qint64 code() const override { return m_status; }
    QString description() const override;
    void addLogFields(QVariantMap &fields) const override { fields.insert(QStringLiteral("keychain.status"), m_status); }

    qint32 status() const { return m_status; }
    const QString &detail() const { return m_detail; }

private:
    qint32 m_status;
    QString m_detail;
};
