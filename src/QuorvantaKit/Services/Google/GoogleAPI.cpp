/*
 * Carries one authenticated GET to its end: gets a token, sends the request and turns the status
 * into a body, another round or an exception. Client::body() hands copies of the token source and
 * the clock to the static coroutine run(), so a running call does not depend on the Client that
 * started it. Statuses are judged in a fixed order: success first, then 401, then those worth
 * repeating.
 */
#include "Services/Google/GoogleAPI.h"

#include "Auth/AuthError.h"
#include "Auth/GoogleAuth.h"
#include "Services/Google/GoogleAPIError.h"
#include "Support/HTTP.h"

namespace GoogleAPI {

namespace {

bool isRetryStatus(int status)
{
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

} // namespace

Client::Client(TokenProvider tokens, std::shared_ptr<Async::Clock> clock)
    : m_tokens(std::move(tokens)), m_clock(std::move(clock))
{
}

Client Client::signedIn()
{
    return Client([](bool forceRefresh, Async::CancelToken waiter) {
        return GoogleAuth::shared().accessToken(forceRefresh, std::move(waiter));
    });
}

std::optional<QString> signedInEmail() { return GoogleAuth::shared().currentEmail(); }

QCoro::Task<QByteArray> Client::body(QUrl url, Async::Context context) const
{
    return run(m_tokens, m_clock, std::move(url), std::move(context));
}

QCoro::Task<QByteArray> Client::run(TokenProvider tokens, std::shared_ptr<Async::Clock> clock, QUrl url,
                                    Async::Context context)
{
    // One counter for every repeat: a call sends at most three requests.
    int attempt = 0;
    // Once a forced refresh was asked for, every later request of the call asks again.
    bool forceRefresh = false;
    for (;;) {
        const QString token = co_await tokens(forceRefresh, context.token);

        HTTP::Request request = HTTP::Request::get(url);
        request.timeoutSeconds = timeoutSeconds;
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        request.setHeader("Accept", "application/json");
        const HTTP::Data answer = co_await HTTP::data(std::move(request), false, context);
        const int status = answer.response.status;

        if (status >= 200 && status <= 299)
            co_return answer.body;
        if (status == 401) {
            if (attempt == 0) {
                attempt = 1;
                forceRefresh = true;
                continue;
            }
            throw AuthError::reauthRequired();
        }
        // Google also answers 403 for a missing permission, which waiting cannot cure, so a 403 is
        // repeated only when its body names a rate limit.
        const bool retryable = isRetryStatus(status) || (status == 403 && isRateLimit(answer.body));
        if (retryable && attempt < maxRequests - 1) {
            // The wait grows with the attempt: 800 ms after the first request, 1600 ms after the
            // second. A repaired 401 has already raised attempt to 1, so a 503 right after it
            // waits 1600 ms.
            co_await clock->sleep(baseWait * (attempt + 1), context.token);
            attempt += 1;
            continue;
        }
        throw GoogleAPIError(status, errorMessage(answer.body, status));
    }
}

} // namespace GoogleAPI
