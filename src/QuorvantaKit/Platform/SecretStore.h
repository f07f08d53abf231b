#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where secrets are kept: one item per (service, account) pair. Results carry
// the keychain status codes of KeychainError (0 success, itemNotFound,
// notAvailable, interactionNotAllowed, ...), so a missing item is always told
// apart from a store that failed.
class SecretStore {
public:
    struct Result {
        qint32 status = 0;
        QString detail; // the store's own text for a failure
        bool ok() const { return status == 0; }
    };
    struct ReadResult {
        qint32 status = 0;
        std::optional<QByteArray> data;
        QString detail;
    };

    virtual ~SecretStore();

    virtual ReadResult read(const QString &service, const QString &account) = 0;
    // Creates the item or replaces its value.
    virtual Result write(const QString &service, const QString &account, const QString &label, const QByteArray &data) = 0;
    // itemNotFound when there is no such item.
    virtual Result remove(const QString &service, const QString &account) = 0;
};
