#pragma once

#include <QByteArray>
#include <QString>

// Reading Google's JSON error envelope ({"error": {"message": ..., "errors":
// [{"reason": ...}]}}) of a refused request. Neither function fails: a body
// that is not such an envelope is no rate limit and has no message.
namespace GoogleAPI {

// True when one item of error.errors has the reason "rateLimitExceeded" or
// "userRateLimitExceeded" (exact case).
bool isRateLimit(const QByteArray &body);

// error.message as sent, or "Google API error (HTTP <status>)." when the body
// carries none. For the request routine of this namespace only.
QString errorMessage(const QByteArray &body, qint64 status);

} // namespace GoogleAPI
