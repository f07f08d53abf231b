#pragma once

// The shape every stateful service repeats: one shared load at a time (per
// key), joined only by callers asking for the same account while the owner's
// generation is unchanged, and stored only if both still hold when it ends.
//
//   - A caller of account B never joins a load that runs for account A, even
//     before the owner has heard of the switch: it starts a load of its own,
//     which supersedes A's (A's waiters still get A's answer, but A's load no
//     longer stores anything).
//   - reset() (sign-out, account switch, clear) starts a new generation and
//     cancels the running loads; a load of an old generation that ends anyway
//     stores nothing.
//   - The load runs detached (Async::Shared) under its own token: a caller
//     that stops waiting does not cancel it for the others.
//
// Accounts are compared as given: owners pass a normalised form (lower-case
// e-mail address; an empty text for "no account", which matches only itself).
// Lives on the owner's thread (the main thread); no locks.

#include "Support/Async.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace Async {

template <typename T, typename Key = int>
class SharedLoad {
public:
    // The load itself, under the shared operation's own token.
    using Make = std::function<QCoro::Task<T>(CancelToken)>;
    // Called with the value when a load ends while its account and generation still hold.
    using Store = std::function<void(const T &)>;

    SharedLoad() : m_state(std::make_shared<State>()) {}
    ~SharedLoad()
    {
        m_state->alive = false;
        reset();
    }
    SharedLoad(const SharedLoad &) = delete;
    SharedLoad &operator=(const SharedLoad &) = delete;

    quint64 generation() const { return m_state->generation; }

    // Starts a new generation: every running load is cancelled and forgotten,
    // and none of them stores its value. Their waiters receive what they end with.
    void reset()
    {
        ++m_state->generation;
        const auto pending = std::move(m_state->pending);
        m_state->pending.clear();
        for (const auto &entry : pending)
            entry.task.cancel();
    }

    // True while a load for the key is running.
    bool isRunning(const Key &key = Key{}) const
    {
        const auto it = m_state->pending.constFind(key);
        return it != m_state->pending.cend() && it->task.isValid() && !it->task.isFinished();
    }

    // How many loads are running (one per key at most).
    int runningCount() const { return static_cast<int>(m_state->pending.size()); }

    // The account of the load running for the key, if any.
    std::optional<QString> runningAccount(const Key &key = Key{}) const
    {
        const auto it = m_state->pending.constFind(key);
        if (it == m_state->pending.cend())
            return std::nullopt;
        return it->account;
    }

    // Joins the load running for (key, account, this generation), or starts
    // make() as a new one. Cancelling `waiter` ends only this caller's wait.
    QCoro::Task<T> run(Key key, QString account, Make make, Store store, CancelToken waiter = {})
    {
        return runIn(m_state, std::move(key), std::move(account), std::move(make), std::move(store),
                     std::move(waiter));
    }

    // The same for owners with one load at a time.
    QCoro::Task<T> run(QString account, Make make, Store store, CancelToken waiter = {})
    {
        return run(Key{}, std::move(account), std::move(make), std::move(store), std::move(waiter));
    }

private:
    struct Pending {
        quint64 id = 0;
        QString account;
        quint64 generation = 0;
        Shared<T> task;
    };
    struct State {
        QHash<Key, Pending> pending;
        quint64 generation = 0;
        quint64 nextId = 1;
        bool alive = true;
    };

    static QCoro::Task<T> runIn(std::shared_ptr<State> state, Key key, QString account, Make make, Store store,
                                CancelToken waiter)
    {
        if (const auto it = state->pending.constFind(key); it != state->pending.cend() && it->task.isValid()
            && !it->task.isFinished() && it->account == account && it->generation == state->generation) {
            const Shared<T> running = it->task;
            co_return co_await running.wait(waiter);
        }

        // The record goes in before the load starts: a load that ends without
        // suspending must still find its own record.
        const quint64 id = state->nextId++;
        const quint64 generation = state->generation;
        state->pending.insert(key, Pending{id, account, generation, {}});
        const std::function<QCoro::Task<T>(CancelToken)> body = [state, key, make, store, id](CancelToken token) {
            return runLoad(state, key, make, store, id, token);
        };
        const Shared<T> task = Shared<T>::start(body);
        if (auto it = state->pending.find(key); it != state->pending.end() && it->id == id)
            it->task = task;
        co_return co_await task.wait(waiter);
    }

    // One shared load: the load, then the store, guarded by the load's id
    // (not superseded, not reset, owner alive).
    static QCoro::Task<T> runLoad(std::shared_ptr<State> state, Key key, Make make, Store store, quint64 id,
                                  CancelToken token)
    {
        std::optional<T> loaded;
        try {
            loaded.emplace(co_await make(token));
        } catch (...) {
            if (const auto it = state->pending.constFind(key); it != state->pending.cend() && it->id == id)
                state->pending.erase(it);
            throw;
        }
        bool current = false;
        if (const auto it = state->pending.constFind(key); it != state->pending.cend() && it->id == id) {
            current = it->generation == state->generation;
            state->pending.erase(it);
        }
        if (current && state->alive && store)
            store(*loaded);
        co_return std::move(*loaded);
    }

    std::shared_ptr<State> m_state;
};

} // namespace Async
