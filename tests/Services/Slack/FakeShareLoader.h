#pragma once

// A share loader that the test controls: each call answers at once when the
// test gave an answer for it, and otherwise waits until the test answers it,
// so tests can finish calls in any order and let loads overlap.

#include "Services/Slack/SlackShareLoading.h"
#include "Support/Async.h"

#include <QCoro/QCoroSignal>

#include <QMap>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace SlackTest {

// One call waiting for the test's answer.
template <typename T>
class Pending {
public:
    void resolve(T value)
    {
        if (m_done)
            return;
        m_value.emplace(std::move(value));
        finish();
    }
    void fail(std::exception_ptr error)
    {
        if (m_done)
            return;
        m_error = std::move(error);
        finish();
    }
    template <typename E>
    void fail(E error)
    {
        fail(std::make_exception_ptr(std::move(error)));
    }
    bool isDone() const { return m_done; }

    static QCoro::Task<T> wait(std::shared_ptr<Pending> self)
    {
        if (!self->m_done)
            co_await qCoro(self->m_notifier.get(), &Async::Notifier::fired);
        if (self->m_error)
            std::rethrow_exception(self->m_error);
        co_return T(*self->m_value);
    }

private:
    void finish()
    {
        m_done = true;
        m_notifier->fire();
    }
    bool m_done = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::unique_ptr<Async::Notifier> m_notifier = std::make_unique<Async::Notifier>();
};

class FakeShareLoader final : public SlackShareLoading {
public:
    using Destinations = std::vector<SlackShare::Destination>;
    using Found = std::optional<SlackShare::Destination>;

    // Answers given at once; without one a call waits for the test.
    std::optional<Identity> identityNow;
    std::exception_ptr identityErrorNow;
    std::optional<Destinations> channelsNow;
    std::exception_ptr channelsErrorNow;
    // People by address; an address not listed is not found. With peopleWait every lookup waits.
    QMap<QString, SlackShare::Destination> people;
    QMap<QString, std::exception_ptr> peopleErrors;
    bool peopleWait = false;

    // The calls made, in order.
    std::vector<std::shared_ptr<Pending<Identity>>> identityCalls;
    std::vector<std::shared_ptr<Pending<Destinations>>> channelCalls;
    std::vector<std::pair<QString, std::shared_ptr<Pending<Found>>>> personCalls;

    QStringList lookedUp() const
    {
        QStringList out;
        for (const auto &call : personCalls)
            out.append(call.first);
        return out;
    }
    std::shared_ptr<Pending<Found>> personCall(const QString &email) const
    {
        for (const auto &call : personCalls)
            if (call.first == email)
                return call.second;
        return nullptr;
    }

    QCoro::Task<Identity> identity() override
    {
        auto call = std::make_shared<Pending<Identity>>();
        identityCalls.push_back(call);
        if (identityErrorNow)
            call->fail(identityErrorNow);
        else if (identityNow)
            call->resolve(*identityNow);
        return Pending<Identity>::wait(call);
    }

    QCoro::Task<Destinations> channels() override
    {
        auto call = std::make_shared<Pending<Destinations>>();
        channelCalls.push_back(call);
        if (channelsErrorNow)
            call->fail(channelsErrorNow);
        else if (channelsNow)
            call->resolve(*channelsNow);
        return Pending<Destinations>::wait(call);
    }

    QCoro::Task<Found> person(QString email) override
    {
        auto call = std::make_shared<Pending<Found>>();
        personCalls.emplace_back(email, call);
        if (!peopleWait) {
            if (peopleErrors.contains(email))
                call->fail(peopleErrors.value(email));
            else if (people.contains(email))
                call->resolve(people.value(email));
            else
                call->resolve(std::nullopt);
        }
        return Pending<Found>::wait(call);
    }
};

} // namespace SlackTest
