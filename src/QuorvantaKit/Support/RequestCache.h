#pragma once

// A keyed cache of asynchronous loads with a lifetime and a capacity.
//
// Callers asking for the same key while nothing fresh is stored share one
// load (Async::SharedLoad, one generation per clear()); that load runs
// detached, so a caller that gives up waiting does not cancel it for the
// others. Only successes are stored, and only by a load that neither clear()
// nor a newer load of its key superseded meanwhile. Keys carry the account
// themselves, so every load is of the one "account" the cache knows.
//
// Lives on the main thread like every stateful service; its tables are only
// touched between suspensions, so no locks are needed.

#include "Support/Async.h"
#include "Support/SharedLoad.h"

#include <QDateTime>
#include <QHash>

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
        if (const auto it = m_state->values.constFind(key); it != m_state->values.cend() && it->expires > now)
            return stored(Value(it->value));
        const std::weak_ptr<State> weak = m_state;
        const qint64 ttlMs = m_state->ttlMs;
        const typename Async::SharedLoad<Value, Key>::Store store = [weak, key, now, ttlMs](const Value &value) {
            if (const auto state = weak.lock())
                storeValue(*state, key, now.addMSecs(ttlMs), value);
        };
        return m_loads.run(std::move(key), QString(), std::move(load), store, std::move(waiter));
    }

    // Cancels every running load, then forgets every load and every value.
    // Callers waiting on a cancelled load receive whatever it ends with.
    void clear()
    {
        m_state->values.clear();
        m_loads.reset();
    }

    // For tests and diagnostics.
    int storedCount() const { return static_cast<int>(m_state->values.size()); }
    int pendingCount() const { return m_loads.runningCount(); }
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
    struct State {
        QHash<Key, Stored> values;
        qint64 ttlMs = 0;
        int capacity = 0;
    };

    static QCoro::Task<Value> stored(Value value) { co_return value; }

    static void storeValue(State &state, const Key &key, const QDateTime &expires, const Value &value)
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
    Async::SharedLoad<Value, Key> m_loads;
};
