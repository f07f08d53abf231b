#include "Services/Google/GoogleAPIError.h"
#include "Services/AI/KavriError.h"
#include "Services/Slack/SlackError.h"
#include "Support/DecodingError.h"
#include "Support/HTTPError.h"
#include "Support/JSONReader.h"
#include "Support/Keychain.h"
#include "Support/KeychainError.h"
#include "Support/Log.h"
#include "Support/URLError.h"

#include "testkit/TestEnvironment.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

using QuorvantaTest::ScopedEnv;

TEST(LogRef, IsStableFnvInBase36)
{
    EXPECT_EQ(Log::ref(QString()), QStringLiteral("33niihzj4ux45"));
    EXPECT_EQ(Log::ref(QStringLiteral("abc")), QStringLiteral("3ij4032qvzk23"));
    EXPECT_NE(Log::ref(QStringLiteral("Kim@Example.com")), Log::ref(QStringLiteral("kim@example.com")));
    EXPECT_EQ(Log::ref(QStringLiteral("회의")), Log::ref(QStringLiteral("회의")));
}

namespace {
// The URL error with the code, under `depth` other errors (depth 0: the error itself).
std::shared_ptr<const Error> wrapped(int depth, int code)
{
    std::shared_ptr<const Error> chain = std::make_shared<URLError>(code);
    for (int i = 0; i < depth; ++i) {
        auto next = std::make_shared<HTTPError>(500, QStringLiteral("wrap"));
        next->setUnderlying(chain);
        chain = next;
    }
    return chain;
}
} // namespace

TEST(LogFacts, NoNetworkFollowsAtMostThreeCauses)
{
    EXPECT_TRUE(Log::isNoNetwork(URLError(URLError::notConnectedToInternet)));
    EXPECT_TRUE(Log::isNoNetwork(*wrapped(1, URLError::notConnectedToInternet)));
    EXPECT_TRUE(Log::isNoNetwork(*wrapped(3, URLError::dataNotAllowed)));
    EXPECT_FALSE(Log::isNoNetwork(*wrapped(4, URLError::notConnectedToInternet))); // the fifth error of the chain
    EXPECT_FALSE(Log::isNoNetwork(URLError(URLError::timedOut)));
    EXPECT_FALSE(Log::isNoNetwork(std::runtime_error("x")));
}

TEST(LogFacts, CancellationIsToldApartFromMissingNetwork)
{
    EXPECT_TRUE(Log::isCancellation(URLError(URLError::cancelled)));
    EXPECT_FALSE(Log::isNoNetwork(URLError(URLError::cancelled)));
    EXPECT_TRUE(Log::isCancellation(CancellationError()));
    EXPECT_FALSE(Log::isCancellation(URLError(URLError::timedOut)));
    EXPECT_FALSE(Log::isCancellation(*wrapped(1, URLError::cancelled))); // causes are not followed
    EXPECT_TRUE(Log::isCancellation(std::make_exception_ptr(CancellationError())));
}

// Test runs are told apart in code: a variable of the test tools in the
// user's environment changes nothing in the shipped program.
TEST(LogFacts, OnlyTheProgramMarksATestRunNotTheEnvironment)
{
    EXPECT_TRUE(Log::isRunningTests()); // marked by this program's main
    EXPECT_TRUE(Log::defaultDirectory().contains(QStringLiteral("QuorvantaTestLogs-")));
    Log::markTestProgram(false);
    const auto marked = qScopeGuard([] { Log::markTestProgram(); });
    const QString shipped = Log::defaultDirectory();
    EXPECT_FALSE(shipped.contains(QStringLiteral("QuorvantaTestLogs-")));
    for (const char *name : {"QUORVANTA_SCREENSHOTS", "QUORVANTA_POPOVER_PROBE", "QUORVANTA_SETTINGS_PROBE",
                             "XCTestConfigurationFilePath"}) {
        ScopedEnv env(name, QByteArray("1"));
        EXPECT_FALSE(Log::isRunningTests()) << name;
        EXPECT_EQ(Log::defaultDirectory(), shipped) << name;
        EXPECT_FALSE(Keychain::isDisabled()) << name;
    }
}

TEST(LogFacts, TimestampIsUtcWithMilliseconds)
{
    const QDateTime seoul(QDate(2026, 3, 2), QTime(17, 15, 30, 250), QTimeZone("Asia/Seoul"));
    EXPECT_EQ(Log::timestamp(seoul), QStringLiteral("2026-03-02T08:15:30.250Z"));
}

// The calendar reckoning of the time stamp against Qt's own, at the edges of
// days, months, leap days and centuries, and outside the years it reckons.
TEST(LogFacts, TimestampMatchesTheCalendarEverywhere)
{
    const QDateTime utc[] = {
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QDateTime(QDate(1970, 1, 1), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2000, 2, 29), QTime(12, 0, 0, 1), Qt::UTC),
        QDateTime(QDate(2000, 3, 1), QTime(0, 0, 0, 10), Qt::UTC),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 100), Qt::UTC),
        QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2100, 2, 28), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2100, 3, 1), QTime(0, 0, 0, 0), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1066, 10, 14), QTime(9, 30, 0, 5), Qt::UTC),
    };
    for (const QDateTime &date : utc) {
        EXPECT_EQ(Log::timestamp(date), date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))) << date.toMSecsSinceEpoch();
        // The same second again (the reckoned part is kept from call to call), then the next millisecond.
        EXPECT_EQ(Log::timestamp(date), date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
        const QDateTime next = date.addMSecs(1);
        if (next.date().year() < 10000) {
            EXPECT_EQ(Log::timestamp(next), next.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
        }
    }
}

TEST(LogFacts, SessionAndSystemVersionHaveTheirForms)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(Log::sessionID())
                    .hasMatch());
    EXPECT_EQ(Log::sessionID(), Log::sessionID());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(Log::osVersion()).hasMatch());
}

TEST(LogDescribe, EachKindGivesItsOneField)
{
    struct Case {
        std::exception_ptr error;
        const char *type;
        const char *field; // nullptr: no kind-specific field
        QVariant value;
    };
    const Case cases[] = {
        {std::make_exception_ptr(HTTPError(503, "down")), "QuorvantaKit.HTTPError", "http.status", 503},
        {std::make_exception_ptr(URLError(URLError::notConnectedToInternet)), "QuorvantaKit.URLError", "url.code", -1009},
        {std::make_exception_ptr(GoogleAPIError(403, "insufficient")), "QuorvantaKit.GoogleAPIError", "http.status", 403},
        {std::make_exception_ptr(KeychainError(-25308)), "QuorvantaKit.KeychainError", "keychain.status", -25308},
        {std::make_exception_ptr(KavriError::http(429, "")), "QuorvantaKit.KavriError", "http.status", 429},
        {std::make_exception_ptr(KavriError::emptyResponse()), "QuorvantaKit.KavriError", "kavri", "empty_response"},
        {std::make_exception_ptr(SlackError::api("channel_not_found")), "QuorvantaKit.SlackError", "slack.code",
         "channel_not_found"},
        {std::make_exception_ptr(CancellationError()), "QuorvantaKit.CancellationError", nullptr, {}},
    };
    const QStringList specific = {"http.status", "url.code", "keychain.status", "kavri", "slack.code", "decode.path"};
    for (const auto &c : cases) {
        const QVariantMap fields = Log::describe(c.error);
        EXPECT_EQ(fields.value("error.type").toString(), QString::fromLatin1(c.type));
        EXPECT_TRUE(fields.contains("error.domain"));
        EXPECT_TRUE(fields.contains("error.code"));
        for (const QString &key : specific) {
            if (c.field && key == QLatin1String(c.field))
                EXPECT_EQ(fields.value(key), c.value) << c.type;
            else
                EXPECT_FALSE(fields.contains(key)) << c.type << " " << key.toStdString();
        }
    }
    EXPECT_EQ(Log::describe(std::make_exception_ptr(URLError(URLError::notConnectedToInternet))).value("error.domain"),
              QString::fromLatin1(URLError::domainName));
}

TEST(LogDescribe, DecodingPathNamesIndexesAndTheMissingKey)
{
    const QByteArray json = R"({"items":[{"start":"a","end":"b"},{"start":"c"}]})";
    const JSONReader root = JSONReader::parse(json);
    try {
        for (const auto &item : root.array("items"))
            (void)item.string("end");
        FAIL() << "expected a decoding error";
    } catch (const DecodingError &e) {
        EXPECT_EQ(Log::describe(e).value("decode.path"), "items.1.end");
    }
    try {
        (void)JSONReader::parse(R"({"items":[{},{},{},{"start":5}]})").array("items")[3].string("start");
        FAIL() << "expected a decoding error";
    } catch (const DecodingError &e) {
        EXPECT_EQ(Log::describe(e).value("decode.path"), "items.3.start");
        EXPECT_EQ(e.kind(), DecodingError::Kind::typeMismatch);
    }
}

TEST(LogDescribe, UnlistedErrorsGiveTheBaseFieldsAndTheirCause)
{
    URLError outer(URLError::networkConnectionLost);
    outer.setUnderlying(std::make_shared<URLError>(URLError::timedOut));
    HTTPError wrapper(500, "x");
    wrapper.setUnderlying(outer.clone());
    const QVariantMap fields = Log::describe(wrapper);
    EXPECT_EQ(fields.value("error.underlying").toString(), QString::fromLatin1(URLError::domainName) + " -1005");

    const QVariantMap plain = Log::describe(std::runtime_error("boom"));
    EXPECT_EQ(plain.keys(), (QStringList{"error.code", "error.domain", "error.type"}));
    EXPECT_EQ(plain.value("error.type"), "std::runtime_error");
}

TEST(LogDescribe, CallerFieldsWinWhenMerged)
{
    const auto merged = Log::withError(Log::Fields{{"http.status", "mine"}}, std::make_exception_ptr(HTTPError(500, "")));
    EXPECT_EQ(merged.value("http.status"), "mine");
    EXPECT_EQ(merged.value("error.type"), "QuorvantaKit.HTTPError");
}

TEST(ErrorTexts, DescriptionsFollowTheirRules)
{
    EXPECT_EQ(HTTPError(500, QString(1000, QLatin1Char('b'))).description(), "HTTP 500: " + QString(300, QLatin1Char('b')));
    EXPECT_EQ(GoogleAPIError(403, "Request had INSUFFICIENT scopes").description(),
              "Quorvanta is missing a Google permission. Sign out and sign in again, allowing all requested access.");
    EXPECT_EQ(GoogleAPIError(404, "Not Found").description(), "Not Found");
    EXPECT_EQ(KavriError::http(429, "slow down").description(), "slow down");
    EXPECT_EQ(KavriError::http(429, "").description(), "Vextara rate limit or quota reached. Try again shortly.");
    EXPECT_EQ(KavriError::http(401, "x").description(), "Quorvanta AI sign-in expired. Try again.");
    EXPECT_EQ(KavriError::http(500, "bad").description(), "Kavri API error (500): bad");
    EXPECT_EQ(SlackError::api("token_revoked").description(), "Slack token is invalid or revoked. Reconnect Slack in Settings.");
    EXPECT_EQ(SlackError::api("missing_scope").description(),
              QStringLiteral("Slack needs a new permission. Reconnect Slack in Settings → Accounts."));
    EXPECT_EQ(SlackError::api("ratelimited").description(), "Slack rate limit reached. Try again in a minute.");
    EXPECT_EQ(SlackError::api("whatever").description(), "Slack error: whatever");
    EXPECT_EQ(KeychainError(-1).description(), "Keychain error -1");
}
