/*
 * Checks the parts of the Google sign-in that need no server, browser or keychain: PKCE strings
 * and challenges, error texts, the credential's stored JSON, token expiries and lifetimes, and the
 * sentence shown when a sign-in fails. The tests share no state. Those for the credential lean on
 * two helpers, one giving a filled-in value and the other turning a thrown DecodingError into a
 * kind that can be compared. The tables of texts pin exact wording, so changing a message means
 * changing it here too.
 */
#include "Auth/AuthError.h"
#include "Auth/GoogleCredential.h"
#include "Auth/PKCE.h"
#include "Auth/SignInFailureText.h"
#include "Support/DecodingError.h"
#include "Support/HTTPError.h"
#include "Support/URLError.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include "Auth/GoogleAuth.h"
#include "Auth/GoogleTokenResponse.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(PKCE, RandomStringsAreURLSafeOfTheRightLengthAndDiffer)
{
    // Anchored at both ends, so a padding "=" or the "+" and "/" of plain Base64 fail the match.
    // It also accepts an empty string, which is why the length is checked separately.
    const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]*$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString verifier = PKCE::randomURLSafe(32);
        // The argument counts random bytes, not characters: 32 bytes are 256 bits, and at 6 bits a
        // character unpadded Base64 needs 43. Likewise 16 bytes give 22 characters.
        EXPECT_EQ(verifier.size(), 43);
        EXPECT_TRUE(alphabet.match(verifier).hasMatch()) << verifier.toStdString();
        seen.insert(verifier);
    }
    // The set drops duplicates, so 50 entries mean that no two strings were equal.
    EXPECT_EQ(seen.size(), 50);
    EXPECT_EQ(PKCE::randomURLSafe(16).size(), 22);
    EXPECT_EQ(PKCE::randomURLSafe(0), QString());
}

TEST(PKCE, ChallengeIsTheS256OfTheVerifier)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(PKCE::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(AuthError, Descriptions)
{
    struct Case {
        AuthError error;
        QString text;
    };
    // The code access_denied is matched exactly: with other capitals, as in Access_Denied, it gets
    // the general text with the code appended, and an empty code leaves that text ending after the
    // colon and space.
    const QList<Case> cases = {
        {AuthError::notConfigured(QStringLiteral("Given text.")), QStringLiteral("Given text.")},
        {AuthError::denied(QStringLiteral("access_denied")), QStringLiteral("Access was denied in the browser.")},
        {AuthError::denied(QStringLiteral("Access_Denied")), QStringLiteral("Sign-in failed: Access_Denied")},
        {AuthError::denied(QString()), QStringLiteral("Sign-in failed: ")},
        // The code stays as it came: plain text, never interpreted.
        {AuthError::denied(QStringLiteral("<b>x</b>&amp;")), QStringLiteral("Sign-in failed: <b>x</b>&amp;")},
        {AuthError::notSignedIn(), QStringLiteral("Not signed in to Google.")},
        {AuthError::reauthRequired(), QStringLiteral("Your Google session expired. Please sign in again.")},
        {AuthError::cancelled(), QStringLiteral("Sign-in was cancelled.")},
        {AuthError::timedOut(), QStringLiteral("Sign-in timed out. Please try again.")},
        {AuthError::stateMismatch(), QStringLiteral("Sign-in response didn't match the request. Please try again.")},
        {AuthError::missingCode(), QStringLiteral("The sign-in response had no authorization code.")},
        {AuthError::missingRefreshToken(),
         QStringLiteral("Google didn't return a refresh token. Remove Quorvanta at myaccount.google.com/permissions and sign in again.")},
        {AuthError::calendarAccessNotGranted(),
         QStringLiteral("Quorvanta needs calendar access. Sign in again and tick the Calendar checkbox.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error.description(), c.text);
    EXPECT_EQ(AuthError::cancelled().typeName(), QStringLiteral("QuorvantaKit.AuthError"));
}

namespace {
GoogleCredential sample()
{
    GoogleCredential c;
    c.accessToken = QStringLiteral("ya29.a");
    c.refreshToken = QStringLiteral("1//r");
    // The 250 ms make the fraction of a second matter; .25 is exact in binary, so the round trip
    // isn't blurred by rounding.
    c.expiresAt = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15, 250), Qt::UTC);
    c.email = QStringLiteral("kim@example.com");
    c.scopes = {QStringLiteral("openid"), QStringLiteral("email")};
    c.idToken = QStringLiteral("a.b.c");
    return c;
}

// Returns the kind of DecodingError that reading the JSON throws. If the JSON decodes after all,
// the test is failed here, because the dataCorrupted returned then is mere filler and would
// otherwise satisfy a case expecting that kind.
DecodingError::Kind decodeFailure(const QByteArray &json)
{
    try {
        GoogleCredential::fromJSONBytes(json);
    } catch (const DecodingError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "decoded: " << json.constData();
    return DecodingError::Kind::dataCorrupted;
}
} // namespace

TEST(GoogleCredential, StoredFormUsesReferenceDateSecondsAndRoundTrips)
{
    const GoogleCredential c = sample();
    const QJsonObject o = QJsonDocument::fromJson(c.toJSONBytes()).object();
    // QJsonObject gives its keys sorted, so this pins the set of stored names, not the order of
    // writing.
    EXPECT_EQ(o.keys(), (QStringList{"accessToken", "email", "expiresAt", "idToken", "refreshToken", "scopes"}));
    EXPECT_TRUE(o.value("expiresAt").isDouble());
    // Seconds since 1 January 2001 UTC: the 9191 days to 2 March 2026 are 794102400 s, 09:30:15
    // adds 34215 s and the 250 ms add 0.25.
    EXPECT_DOUBLE_EQ(o.value("expiresAt").toDouble(), 794136615.25);
    EXPECT_EQ(GoogleCredential::fromJSONBytes(c.toJSONBytes()), c);

    // Absent optional fields are left out of the JSON, not written as null.
    GoogleCredential bare = c;
    bare.email.reset();
    bare.idToken.reset();
    const QJsonObject b = QJsonDocument::fromJson(bare.toJSONBytes()).object();
    EXPECT_FALSE(b.contains("email"));
    EXPECT_FALSE(b.contains("idToken"));
    EXPECT_EQ(GoogleCredential::fromJSONBytes(bare.toJSONBytes()), bare);
}

TEST(GoogleCredential, ReadingTheStoredForm)
{
    // Reading is more lenient than writing: the unknown key is skipped and a null e-mail counts as
    // absent. An expiresAt of 0 is the reference date itself.
    const auto zero = GoogleCredential::fromJSONBytes(
        R"({"accessToken":"a","refreshToken":"r","expiresAt":0,"scopes":["openid"],"later":{"x":1},"email":null})");
    EXPECT_EQ(zero.expiresAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(zero.email.has_value());
    EXPECT_FALSE(zero.idToken.has_value());
    EXPECT_EQ(zero.scopes, QStringList{"openid"});

    EXPECT_EQ(decodeFailure(R"({"accessToken":"a","refreshToken":"r","expiresAt":1})"), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(decodeFailure(R"({"accessToken":"a","refreshToken":"r","expiresAt":"2026-03-02T09:00:00Z","scopes":[]})"),
              DecodingError::Kind::typeMismatch);
    EXPECT_EQ(decodeFailure(R"({"accessToken":"a","expiresAt":1,"scopes":[]})"), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(decodeFailure(R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"scopes":[1]})"), DecodingError::Kind::typeMismatch);
    // An optional field may be missing or null, but a value of the wrong type fails the whole read
    // instead of being dropped.
    EXPECT_EQ(decodeFailure(R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"scopes":[],"email":5})"),
              DecodingError::Kind::typeMismatch);
    // 1e300 is a well-formed number and passes the type check; turning it into a date is what
    // fails, hence dataCorrupted and not typeMismatch.
    EXPECT_EQ(decodeFailure(R"({"accessToken":"a","refreshToken":"r","expiresAt":1e300,"scopes":[]})"), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodeFailure("not json"), DecodingError::Kind::dataCorrupted);
}

TEST(GoogleAuthTokens, OutOfRangeExpiriesAndLifetimes)
{
    // Builds a three-part token whose middle part is unpadded Base64url, as in a JWT. The last
    // part is fixed text, so expiry() has to work without a valid signature.
    const auto token = [](double exp) {
        const QByteArray payload = QJsonDocument(QJsonObject{{"exp", exp}}).toJson(QJsonDocument::Compact).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        return QStringLiteral("e30.") + QString::fromLatin1(payload) + QStringLiteral(".sig");
    };
    EXPECT_EQ(GoogleAuth::expiry(token(1900000000)), QDateTime::fromSecsSinceEpoch(1900000000, Qt::UTC));
    // Values that QDateTime can't hold give no expiry instead of an overflowed date. 9.3e15 is the
    // near case: as seconds it fits a 64-bit integer, but as milliseconds, 9.3e18, it passes the
    // limit of about 9.22e18.
    for (const double exp : {1e300, -1e300, 9.3e15, 1e16})
        EXPECT_EQ(GoogleAuth::expiry(token(exp)), std::nullopt) << exp;

    const auto lifetime = [](const char *json) { return GoogleTokenResponse::fromJSON(JSONReader::parse(json)).expiresIn; };
    EXPECT_EQ(lifetime(R"({"access_token":"a","expires_in":3599})"), 3599);
    // Lifetimes are clamped to the range from 0 to 365 days: this one becomes 31536000 and -5
    // becomes 0. A missing one stays absent, which leaves the default to the caller.
    EXPECT_EQ(lifetime(R"({"access_token":"a","expires_in":100000000000000})"), 365 * 86400);
    EXPECT_EQ(lifetime(R"({"access_token":"a","expires_in":-5})"), 0);
    EXPECT_EQ(lifetime(R"({"access_token":"a"})"), std::nullopt);
}

TEST(SignInFailureText, SaysTheSignInCouldNotFinishAndWhyInTheAppsWords)
{
    // An exception_ptr lets errors of unrelated types stand in one table; the name tells which row
    // failed.
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString shown;
    };
    const QString unreachable = QStringLiteral(
        "Sign-in couldn't finish: Quorvanta couldn't reach Google. Check your internet connection, then try again.");
    const Case cases[] = {
        {"no server of that name", std::make_exception_ptr(URLError(URLError::cannotFindHost)), unreachable},
        {"refused connection", std::make_exception_ptr(URLError(URLError::cannotConnectToHost)), unreachable},
        {"timed out", std::make_exception_ptr(URLError(URLError::timedOut)),
         QStringLiteral("Sign-in couldn't finish: Google didn't answer in time. Please try again.")},
        {"untrusted certificate", std::make_exception_ptr(URLError(URLError::serverCertificateUntrusted)),
         QStringLiteral("Sign-in couldn't finish: Quorvanta couldn't make a secure connection to Google. Please try again.")},
        // The server's own body is outside text and never shown.
        {"client refused", std::make_exception_ptr(HTTPError(401, QStringLiteral("{\"error\":\"invalid_client\"}"))),
         QStringLiteral("Sign-in couldn't finish: Google refused it (HTTP 401). With a Google client of your own, check "
                        "its client ID and secret.")},
        {"server trouble", std::make_exception_ptr(HTTPError(503, QStringLiteral("<html>busy</html>"))),
         QStringLiteral("Sign-in couldn't finish: Google had a problem (HTTP 503). Please try again in a few minutes.")},
        {"unreadable answer",
         std::make_exception_ptr(DecodingError(DecodingError::Kind::keyNotFound, {}, QStringLiteral("x"),
                                               QStringLiteral("access_token"))),
         QStringLiteral("Sign-in couldn't finish: Google's answer could not be read. Please try again.")},
        // The sign-in's own errors already speak of the sign-in.
        {"denied in the browser", std::make_exception_ptr(AuthError::denied("access_denied")),
         QStringLiteral("Access was denied in the browser.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignInFailureText::of(c.error), c.shown) << c.name;
}
