#pragma once

#include "Platform/SecretStore.h"
#include "Support/KeychainError.h"

#include <QMap>
#include <QPair>

// A secret store in memory, with a status that every call fails with while set.
class MemorySecretStore final : public SecretStore {
public:
    QMap<QPair<QString, QString>, QByteArray> items;
    QMap<QPair<QString, QString>, QString> labels;
    qint32 failWith = 0;

    ReadResult read(const QString &service, const QString &account) override
    {
        if (failWith)
            return {failWith, std::nullopt, QStringLiteral("failing")};
        const auto it = items.constFind({service, account});
        if (it == items.constEnd())
            return {KeychainError::itemNotFound, std::nullopt, QString()};
        return {0, it->isEmpty() ? std::nullopt : std::optional<QByteArray>(*it), QString()};
    }
    Result write(const QString &service, const QString &account, const QString &label, const QByteArray &data) override
    {
        if (failWith)
            return {failWith, QStringLiteral("failing")};
        items.insert({service, account}, data);
        labels.insert({service, account}, label);
        return {};
    }
    Result remove(const QString &service, const QString &account) override
    {
        if (failWith)
            return {failWith, QStringLiteral("failing")};
        if (items.remove({service, account}) == 0)
            return {KeychainError::itemNotFound, QString()};
        labels.remove({service, account});
        return {};
    }
};
