#pragma once

#include "Platform/SecretStore.h"
#include "Support/Keychain.h"
#include "Support/KeychainError.h"

#include <QCoreApplication>
#include <QMap>
#include <QThread>
#include <QPair>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The one in-memory secret store of the tests: put behind a Keychain in place
// of the Secret Service. Every call fails with `failWith` while it is set;
// `failWrites` fails only writes and deletes (a keyring that went locked after
// it was read). The keyring's worker thread calls it: the tables are guarded,
// and tests look at them between calls.
class MemorySecretStore final : public SecretStore {
public:
    QMap<QPair<QString, QString>, QByteArray> items;
    QMap<QPair<QString, QString>, QString> labels;
    std::atomic<qint32> failWith = 0;
    std::atomic<bool> failWrites = false;
    // While set, writes and deletes wait (on the keyring's worker thread, as
    // behind an unlock prompt) until releaseWrites(); heldWrites counts them.
    std::atomic<bool> holdWrites = false;
    std::atomic<int> heldWrites = 0;
    std::atomic<int> reads = 0;
    std::atomic<int> writes = 0;
    // Calls made on the application's main thread (the keyring belongs on its worker).
    std::atomic<int> mainThreadCalls = 0;

    ReadResult read(const QString &service, const QString &account) override
    {
        std::lock_guard guard(m_lock);
        noteThread();
        ++reads;
        if (failWith)
            return {failWith, std::nullopt, QStringLiteral("failing")};
        const auto it = items.constFind({service, account});
        if (it == items.constEnd())
            return {KeychainError::itemNotFound, std::nullopt, QString()};
        return {0, it->isEmpty() ? std::nullopt : std::optional<QByteArray>(*it), QString()};
    }
    Result write(const QString &service, const QString &account, const QString &label, const QByteArray &data) override
    {
        waitWhileHeld();
        std::lock_guard guard(m_lock);
        noteThread();
        ++writes;
        if (const qint32 status = failure())
            return {status, QStringLiteral("failing")};
        items.insert({service, account}, data);
        labels.insert({service, account}, label);
        return {};
    }
    Result remove(const QString &service, const QString &account) override
    {
        waitWhileHeld();
        std::lock_guard guard(m_lock);
        noteThread();
        ++writes;
        if (const qint32 status = failure())
            return {status, QStringLiteral("failing")};
        if (items.remove({service, account}) == 0)
            return {KeychainError::itemNotFound, QString()};
        labels.remove({service, account});
        return {};
    }

    // The item of a key under the application's service name.
    static QPair<QString, QString> item(const QString &key) { return {Keychain::service(), key}; }
    bool contains(const QString &key) const
    {
        std::lock_guard guard(m_lock);
        return items.contains(item(key));
    }
    QByteArray value(const QString &key) const
    {
        std::lock_guard guard(m_lock);
        return items.value(item(key));
    }
    void put(const QString &key, const QByteArray &bytes)
    {
        std::lock_guard guard(m_lock);
        items.insert(item(key), bytes);
    }

    // Lets the held writes go on; later ones pass too.
    void releaseWrites()
    {
        {
            std::lock_guard guard(m_holdLock);
            holdWrites = false;
        }
        m_holdWake.notify_all();
    }

private:
    void waitWhileHeld()
    {
        std::unique_lock lock(m_holdLock);
        if (!holdWrites)
            return;
        ++heldWrites;
        // A test that never releases does not hang the worker for good.
        m_holdWake.wait_for(lock, std::chrono::seconds(30), [this] { return !holdWrites; });
        --heldWrites;
    }

    void noteThread()
    {
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            ++mainThreadCalls;
    }
    qint32 failure() const
    {
        if (failWith)
            return failWith;
        return failWrites ? qint32(KeychainError::interactionNotAllowed) : 0;
    }

    mutable std::mutex m_lock;
    std::mutex m_holdLock;
    std::condition_variable m_holdWake;
};
