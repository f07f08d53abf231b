#pragma once

// The one authenticated GET of the Google Calendar, Gmail and People APIs:
// attaches the access token, repairs an expired token once, waits and retries
// on rate limits and server failures, and decodes the JSON answer.

#include "Services/Google/GoogleAPIErrors.h"
#include "Support/Async.h"
#include "Support/AsyncWorker.h"
#include "Support/JSONReader.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace GoogleAPI {

// The current access token; forceRefresh asks for a new one even when the
// stored one looks valid. Cancelling `waiter` ends the caller's wait for it
// (a refresh shared with others goes on).
using TokenProvider = std::function<QCoro::Task<QString>(bool forceRefresh, Async::CancelToken waiter)>;

inline constexpr int timeoutSeconds = 60;
inline constexpr std::chrono::milliseconds baseWait{800};
inline constexpr int maxRequests = 3;

// What every request needs besides its address: where the access token comes
// from, and the clock the waits between attempts run on (tests pass one that
// does not sleep). A small value; copies share the token source.
class Client {
public:
    explicit Client(TokenProvider tokens, std::shared_ptr<Async::Clock> clock = Async::Clock::system());
    // Tokens of the signed-in Google account (GoogleAuth::shared()).
    static Client signedIn();

    // One authenticated GET of the complete address; the 2xx body decoded with T::fromJSON.
    template <typename T>
    QCoro::Task<T> get(QUrl url, Async::Context context = {}) const
    {
        return decoded<T>(body(std::move(url), std::move(context)));
    }

    // The same, decoded on the worker pool (Support/AsyncWorker.h): for answers
    // large enough that decoding them would hold up the main thread.
    template <typename T>
    QCoro::Task<T> getOffMain(QUrl url, Async::Context context = {}) const
    {
        return decodedOffMain<T>(body(std::move(url), context), context);
    }

    // The body of a 2xx answer, after the token repair and the retries.
    QCoro::Task<QByteArray> body(QUrl url, Async::Context context = {}) const;

    const std::shared_ptr<Async::Clock> &clock() const { return m_clock; }

private:
    template <typename T>
    static QCoro::Task<T> decoded(QCoro::Task<QByteArray> bodyTask)
    {
        const QByteArray bytes = co_await std::move(bodyTask);
        co_return T::fromJSON(JSONReader::parse(bytes));
    }

    template <typename T>
    static QCoro::Task<T> decodedOffMain(QCoro::Task<QByteArray> bodyTask, Async::Context context)
    {
        const QByteArray bytes = co_await std::move(bodyTask);
        const auto decode = [bytes] { return T::fromJSON(JSONReader::parse(bytes)); };
        auto decoding = Async::onWorker(decode, context);
        co_return co_await std::move(decoding);
    }

    static QCoro::Task<QByteArray> run(TokenProvider tokens, std::shared_ptr<Async::Clock> clock, QUrl url,
                                       Async::Context context);

    TokenProvider m_tokens;
    std::shared_ptr<Async::Clock> m_clock;
};

// The e-mail of the signed-in Google account as stored with its credential; absent when signed out.
std::optional<QString> signedInEmail();

} // namespace GoogleAPI
