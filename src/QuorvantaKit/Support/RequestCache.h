#pragma once

// A keyed cache of asynchronous loads with a lifetime and a capacity.
//
// Callers asking for the same key while nothing fresh is stored share one
// load; that load runs detached (Async::Shared), so a caller that gives up
// waiting does not cancel it for the others. Only successes are stored. Every
// load is tagged with a fresh UUID: a load that was cleared or replaced
// meanwhile neither stores its value nor removes the newer load's record.
//
// Lives on the main thread like every stateful service; its tables are only
// touched between suspensions, so no locks are needed.

#include "Support/Async.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <functional>
#include <memory>

template <typename Key, typename Value>
class RequestCache {
public:
    // The load of one key; it runs under the shared operation's own token, which clear() cancels.
    using Load = std::function<QCoro::Task<Value>(Async::CancelToken)>;

    RequestCache(double ttlSeconds, int capacity) : m_state(std::make_shared<State>())
    {
        m_state->ttlMs = static_cast<qint64>(ttlSeconds * 1000.0);
        m_state->capacity = capacity;
    }

    // A fresh stored value, the outcome of the load running for the key, or
    // the outcome of a new load. `now` is the caller's current time; a value
    // stored by a new load expires at that `now` plus the lifetime. Cancelling
    // `waiter` ends only this caller's wait.
    QCoro::Task<Value> value(Key key, QDateTime now, Load load, Async::CancelToken waiter = {})
    {
        return valueIn(m_state, std::move(key), std::move(now), std::move(load), std::move(waiter));
    }

    // Cancels every running load, then forgets every load and every value.
    // Callers waiting on a cancelled load receive whatever it ends with.
    void clear()
    {
        const auto pending = std::move(m_state->pending);
        m_state->pending.clear();
        m_state->values.clear();
        for (const auto &entry : pending)
            entry.task.cancel();
    }

    // For tests and diagnostics.
    int storedCount() const { return static_cast<int>(m_state->values.size()); }
    int pendingCount() const { return static_cast<int>(m_state->pending.size()); }
    bool contains(const Key &key) const { return m_state->values.contains(key); }
    std::optional<QDateTime> expiry(const Key &key) const
    {
        const auto it = m_state->values.constFind(key);
        if (it == m_state->values.cend())
            return std::nullopt;
        return it->expires;
    }

private:
    struct Stored {
        QDateTime expires;
        Value value;
    };
    struct Pending {
        QUuid id;
        Async::Shared<Value> task;
    };
    struct State {
        QHash<Key, Stored> values;
        QHash<Key, Pending> pending;
        qint64 ttlMs = 0;
        int capacity = 0;
    };

    static QCoro::Task<Value> valueIn(std::shared_ptr<State> state, Key key, QDateTime now, Load load,
                                      Async::CancelToken waiter)
    {
        if (const auto it = state->values.constFind(key); it != state->values.cend() && it->expires > now)
            co_return Value(it->value); // a copy: co_return moves from an lvalue

        if (const auto it = state->pending.constFind(key); it != state->pending.cend() && it->task.isValid()) {
            const Async::Shared<Value> running = it->task;
            co_return co_await running.wait(waiter);
        }

        // The record goes in before the load starts: a load that ends without
        // suspending must still find its own record.
        const QUuid id = QUuid::createUuid();
        state->pending.insert(key, Pending{id, {}});
        const Async::Shared<Value> task = Async::Shared<Value>::start(
            [state, key, now, load, id](Async::CancelToken token) { return runLoad(state, key, now, load, id, token); });
        if (auto it = state->pending.find(key); it != state->pending.end() && it->id == id)
            it->task = task;
        co_return co_await task.wait(waiter);
    }

    // The body of one shared load: the load itself, then the store, guarded by the load's UUID.
    static QCoro::Task<Value> runLoad(std::shared_ptr<State> state, Key key, QDateTime now, Load load, QUuid id,
                                      Async::CancelToken token)
    {
        std::optional<Value> loaded;
        try {
            loaded.emplace(co_await load(token));
        } catch (...) {
            if (const auto it = state->pending.constFind(key); it != state->pending.cend() && it->id == id)
                state->pending.erase(it);
            throw;
        }
        if (const auto it = state->pending.constFind(key); it != state->pending.cend() && it->id == id) {
            state->pending.erase(it);
            store(*state, key, now.addMSecs(state->ttlMs), *loaded);
        }
        co_return std::move(*loaded);
    }

    static void store(State &state, const Key &key, const QDateTime &expires, const Value &value)
    {
        if (state.values.size() >= state.capacity && !state.values.contains(key)) {
            auto earliest = state.values.begin();
            for (auto it = state.values.begin(); it != state.values.end(); ++it)
                if (it->expires < earliest->expires)
                    earliest = it;
            if (earliest != state.values.end())
                state.values.erase(earliest);
        }
        state.values.insert(key, Stored{expires, value});
    }

    std::shared_ptr<State> m_state;
};
