/*
 * Checks how the body of a failed Google request is read: whether it reports a rate limit, which
 * message it carries, and which text the user finally sees. The first test runs both body readers
 * over the same table of bodies, well-formed and broken. The second covers GoogleAPIError, which
 * replaces some messages by advice on permissions.
 */
#include "Services/Google/GoogleAPIError.h"
#include "Services/Google/GoogleAPIErrors.h"

#include <gtest/gtest.h>

namespace {

// An absent message and an empty one are different cases: absent expects the fallback with the
// status number, empty expects an empty text.
struct EnvelopeCase {
    const char *name;
    QByteArray body;
    bool rateLimit;
    std::optional<QString> message; // absent: the fallback text
};

const QString kPermissionText =
    QStringLiteral("Quorvanta is missing a Google permission. Sign out and sign in again, allowing all requested access.");

} // namespace

TEST(GoogleAPIErrors, EnvelopeReading)
{
    // Reasons match by exact case, and a later item may supply the reason. One reason of the wrong
    // type makes the whole rate test false, yet leaves the message readable.
    const EnvelopeCase cases[] = {
        {"scope refusal", R"({"error":{"code":403,"message":"Request had insufficient authentication scopes.","errors":[{"reason":"insufficientPermissions"}]}})",
         false, QStringLiteral("Request had insufficient authentication scopes.")},
        {"item without reason, then user limit", R"({"error":{"errors":[{"domain":"usageLimits"},{"reason":"userRateLimitExceeded"}],"message":"slow down"}})",
         true, QStringLiteral("slow down")},
        {"rate limit", R"({"error":{"errors":[{"reason":"rateLimitExceeded"}]}})", true, std::nullopt},
        {"capital R", R"({"error":{"errors":[{"reason":"RateLimitExceeded"}]}})", false, std::nullopt},
        {"other reason", R"({"error":{"errors":[{"reason":"backendError"}]}})", false, std::nullopt},
        {"html page", "<html><body>Bad Gateway</body></html>", false, std::nullopt},
        {"empty body", "", false, std::nullopt},
        {"oauth style", R"({"error":"invalid_grant","error_description":"Bad Request"})", false, std::nullopt},
        {"empty error object", R"({"error":{}})", false, std::nullopt},
        {"empty message", R"({"error":{"message":""}})", false, QString()},
        {"null members", R"({"error":{"message":null,"errors":null}})", false, std::nullopt},
        {"numeric reason spoils only the rate test",
         R"({"error":{"message":"m","errors":[{"reason":"rateLimitExceeded"},{"reason":7}]}})", false, QStringLiteral("m")},
        {"numeric message", R"({"error":{"message":5,"errors":[{"reason":"rateLimitExceeded"}]}})", true, std::nullopt},
        {"top-level array", R"([{"error":{"message":"x"}}])", false, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GoogleAPI::isRateLimit(c.body), c.rateLimit) << c.name;
        // The status 502 is only passed in to appear in the fallback text.
        const QString expected = c.message.value_or(QStringLiteral("Google API error (HTTP 502)."));
        EXPECT_EQ(GoogleAPI::errorMessage(c.body, 502), expected) << c.name;
    }
}

TEST(GoogleAPIErrors, PermissionTextOnlyFor403)
{
    // The advice needs both a 403 and the word "insufficient", in any case. Other statuses and an
    // empty 403 keep the server's own text.
    EXPECT_EQ(GoogleAPIError(403, "Request had insufficient authentication scopes.").description(), kPermissionText);
    EXPECT_EQ(GoogleAPIError(403, "INSUFFICIENT PERMISSION").description(), kPermissionText);
    EXPECT_EQ(GoogleAPIError(400, "insufficient quota").description(), QStringLiteral("insufficient quota"));
    EXPECT_EQ(GoogleAPIError(404, "Insufficient").description(), QStringLiteral("Insufficient"));
    EXPECT_EQ(GoogleAPIError(403, "").description(), QString());
}
