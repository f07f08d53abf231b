/*
 * Drives ManagedAI's session holder against a fake AI server, with an ID token source and a clock
 * that the tests control. A bearer() call gets an ID token, posts it to the session path and hands
 * the granted token to everyone waiting on that start; usage() and the chat client work on top of
 * it. Tokens are numbered in the order the server grants them, so an expected "session-2" also
 * tells how many starts came before, cancelled ones included. Tests that read log entries create
 * the CapturedLog before the action and call flushed() before looking. The signed-in account, its
 * revision and UserDefaults are process-wide, so tests touching them compare relative values or
 * clean up.
 */
#include "Services/AI/ManagedAI.h"

#include "Auth/AuthError.h"
#include "Services/AI/KavriError.h"
#include "Support/HTTPError.h"
#include "Support/OAuthConfig.h"
#include "Support/URLError.h"
#include "Support/UserDefaults.h"

#include "testkit/AITestRig.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/Thrown.h"

#include <QTimer>

#include <gtest/gtest.h>

using QuorvantaTest::AITestRig;
using QuorvantaTest::await;
using QuorvantaTest::CapturedLog;
using QuorvantaTest::drainEvents;
using QuorvantaTest::FakeAIServer;
using QuorvantaTest::FakeHttpServer;
using QuorvantaTest::thrown;
using QuorvantaTest::spinUntil;

namespace {

// True only if run throws CancellationError. A normal return and any other exception both end as
// false, so the caller's EXPECT fails instead of the exception ending the test.
bool isCancellation(const std::function<void()> &run)
{
    try {
        run();
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
    }
    return false;
}

// The options of a session whose account revision the test moves by hand.
struct ManualAccount {
    // Held through a shared pointer so that the callback given to the session and the test see the
    // same counter: raising *version is how a test signals an account change.
    std::shared_ptr<quint64> version = std::make_shared<quint64>(7);
    ManagedAI::Options options() const
    {
        ManagedAI::Options options;
        // The lambda captures this copy of the pointer rather than the struct, so it stays valid
        // without the ManualAccount and reads the current value at each call.
        const auto current = version;
        options.accountVersion = [current] { return *current; };
        return options;
    }
};

} // namespace

TEST(ManagedAI, SharedStartForConcurrentCallers)
{
    AITestRig rig;
    CapturedLog log;
    // The delay keeps the first start open while the other two callers join it.
    rig.server.setSessionDelay(100);

    auto first = rig.session.bearer();
    auto second = rig.session.bearer();
    auto third = rig.session.bearer();
    // Nothing has been awaited yet, so bearer() must have marked the start as running before it
    // returned its task.
    EXPECT_TRUE(rig.session.isStarting());
    EXPECT_EQ(await(std::move(first)), "session-1");
    EXPECT_EQ(await(std::move(second)), "session-1");
    EXPECT_EQ(await(std::move(third)), "session-1");

    EXPECT_EQ(rig.server.http().count(FakeAIServer::sessionPath), 1);
    EXPECT_EQ(rig.server.idTokens(), QStringList{"id-a-1"});
    log.flushed();
    // Success is logged once per waiter, not once per request: one request, three entries.
    EXPECT_EQ(log.withEvent("managed.session_ok").size(), 3u);
    EXPECT_FALSE(rig.session.isStarting());

    // A valid session costs no request; the first call reset the empty holder once.
    EXPECT_EQ(await(rig.session.bearer()), "session-1");
    EXPECT_EQ(await(rig.session.bearer()), "session-1");
    EXPECT_EQ(rig.server.sessionsGranted(), 1);
    EXPECT_EQ(rig.session.revision(), 1u);

    // The session request: POST v1/session with the ID token as JSON.
    const auto request = rig.server.http().requests(FakeAIServer::sessionPath).first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // An exact comparison of the body: an added field or a blank after the colon would fail here.
    EXPECT_EQ(request.body, R"({"id_token":"id-a-1"})");
}

// The limit is exclusive: with exactly 60 seconds left the session is renewed, with 61 it is still
// used.
TEST(ManagedAI, RenewsOnlyWhenMoreThanSixtySecondsRemain)
{
    struct Case {
        qint64 secondsLeft;
        QString secondToken;
    };
    // The second call shows the decision: "session-1" means the held session was reused,
    // "session-2" that a new one was started. The case of -5 is a session that had already expired
    // when granted.
    for (const Case &c : {Case{60, "session-2"}, Case{61, "session-1"}, Case{-5, "session-2"}}) {
        SCOPED_TRACE(c.secondsLeft);
        // A rig of its own for each case starts the numbering again at session-1.
        AITestRig rig;
        rig.server.setSessionExpiry(rig.clock->now().addSecs(c.secondsLeft));
        // The token just granted is handed out whatever its expiry; the remaining time matters
        // only when a later call wants to reuse it.
        EXPECT_EQ(await(rig.session.bearer()), "session-1");
        EXPECT_EQ(await(rig.session.bearer()), c.secondToken);
    }

    // Time passing turns a valid session into an expiring one.
    AITestRig rig;
    rig.server.setSessionExpiry(rig.clock->now().addSecs(3600));
    EXPECT_EQ(await(rig.session.bearer()), "session-1");
    // 3539 of 3600 seconds pass, which leaves 61 and keeps the session; the one second added below
    // leaves 60 and forces the renewal.
    rig.clock->advance(std::chrono::seconds(3600 - 61));
    EXPECT_EQ(await(rig.session.bearer()), "session-1");
    rig.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(await(rig.session.bearer()), "session-2");
}

// Only status 200 with a complete session record counts as a grant; even a well-formed session
// under 201 is refused. The error takes the server's own message if the body has one, otherwise a
// fallback text that names the status.
TEST(ManagedAI, RefusedStarts)
{
    struct Case {
        const char *name;
        FakeHttpServer::Response answer;
        QString message;
        qint64 status;
        // The message expected in the log: what the server said, or nullopt if it said nothing
        // readable. The fallback text goes to the caller only and is not logged.
        std::optional<QString> logged;
    };
    const QString fallback200 = "Quorvanta AI sign-in failed (200).";
    // An empty server message is still a message: the 503 case expects "" in both the error and
    // the log, not the fallback and not nullopt.
    const Case cases[] = {
        {"200 without expires_at", FakeHttpServer::Response::json(R"({"token":"t"})"), fallback200, 200, std::nullopt},
        {"200 not JSON", FakeHttpServer::Response::text("ok"), fallback200, 200, std::nullopt},
        {"201 with a session", FakeHttpServer::Response::json(FakeAIServer::sessionBody("t", 4102444800.0), 201),
         "Quorvanta AI sign-in failed (201).", 201, std::nullopt},
        {"403 with a message", FakeAIServer::error(403, "Domain not allowed."), "Domain not allowed.", 403,
         "Domain not allowed."},
        {"503 with an empty message", FakeAIServer::error(503, ""), "", 503, ""},
        {"500 plain text", FakeHttpServer::Response::text("upstream down", 500), "Quorvanta AI sign-in failed (500).", 500,
         std::nullopt},
        {"400 error not an object", FakeHttpServer::Response::json(R"({"error":"bad"})", 400),
         "Quorvanta AI sign-in failed (400).", 400, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AITestRig rig;
        CapturedLog log;
        // The queued answer serves one request. After it the server grants sessions again, which
        // the retry at the end of the loop relies on.
        rig.server.queueSession(c.answer);
        const auto error = thrown<ManagedAI::ManagedError>([&] { await(rig.session.bearer()); });
        EXPECT_EQ(error.kind(), ManagedAI::ManagedError::Kind::refused);
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.description(), c.message);
        EXPECT_FALSE(rig.session.hasSession());
        EXPECT_FALSE(rig.session.isStarting());

        log.flushed();
        const auto entries = log.withEvent("managed.session_refused");
        // Fatal, because the lines below index entries[0]. The log is created anew for each case,
        // so the count covers this case alone.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, Log::Level::warning);
        EXPECT_EQ(entries[0].cat, Log::Category::kavri);
        // Compares optionals, so a missing message and an empty one are different results.
        EXPECT_EQ(entries[0].msg, c.logged);
        EXPECT_EQ(entries[0].fields->value("http.status"), QString::number(c.status));

        // A failure is not kept: the next call starts again and succeeds.
        EXPECT_EQ(await(rig.session.bearer()), "session-1");
    }
}

// Failures that are not a refusal by the server keep their own type: AuthError from the token
// source, URLError from the connection, and notAvailable when there is no address to call.
TEST(ManagedAI, StartFailuresReachTheCallerUnchanged)
{
    {
        SCOPED_TRACE("not signed in");
        AITestRig rig;
        rig.idTokens.failWith = std::make_exception_ptr(AuthError(AuthError::Kind::notSignedIn));
        const auto error = thrown<AuthError>([&] { await(rig.session.bearer()); });
        EXPECT_EQ(error.kind(), AuthError::Kind::notSignedIn);
        // The ID token is fetched before the server is contacted, so a failure there sends no
        // request.
        EXPECT_EQ(rig.server.http().requests().size(), 0);
    }
    {
        SCOPED_TRACE("dropped connection");
        AITestRig rig;
        rig.server.queueSession(FakeHttpServer::Response::dropped());
        // The type of the exception is the whole check here. The lines after it show that a failed
        // start is cleared and does not block the next one.
        thrown<URLError>([&] { await(rig.session.bearer()); });
        EXPECT_FALSE(rig.session.isStarting());
        EXPECT_EQ(await(rig.session.bearer()), "session-1");
    }
    {
        SCOPED_TRACE("no AI server address");
        ManagedAI::Options options;
        options.address = [] { return std::optional<QUrl>(); };
        AITestRig rig(options);
        auto error = thrown<ManagedAI::ManagedError>([&] { await(rig.session.bearer()); });
        EXPECT_EQ(error.kind(), ManagedAI::ManagedError::Kind::notAvailable);
        EXPECT_EQ(error.description(), "The Quorvanta AI service is not configured.");
        error = thrown<ManagedAI::ManagedError>([&] { await(rig.session.usage()); });
        EXPECT_EQ(error.kind(), ManagedAI::ManagedError::Kind::notAvailable);
        // The address is checked first: neither bearer() nor usage() may ask for an ID token when
        // there is nowhere to send it.
        EXPECT_EQ(rig.idTokens.calls, 0);
        EXPECT_EQ(rig.server.http().requests().size(), 0);
    }
}

TEST(ManagedAI, ResetCancelsTheRunningStart)
{
    AITestRig rig;
    CapturedLog log;
    rig.server.setSessionDelay(300);
    auto waiting = rig.session.bearer();
    // Waits until the request has reached the server, so that the reset meets a start in flight
    // and the server has already counted a session for it.
    ASSERT_TRUE(spinUntil([&] { return rig.server.http().count(FakeAIServer::sessionPath) == 1; }));
    rig.session.reset();
    // No event loop turn lies between reset() and this check: the start must be gone as soon as
    // reset() returns.
    EXPECT_FALSE(rig.session.isStarting());
    EXPECT_TRUE(isCancellation([&] { await(std::move(waiting)); }));
    EXPECT_FALSE(rig.session.hasSession());
    // One step comes from the first bearer() call, which resets the empty holder, and one from the
    // explicit reset().
    EXPECT_EQ(rig.session.revision(), 2u);

    rig.server.setSessionDelay(0);
    // The cancelled request used up session-1 on the server, so the new start gets the next
    // number.
    EXPECT_EQ(await(rig.session.bearer()), "session-2");
    EXPECT_EQ(rig.idTokens.calls, 2);
    log.flushed();
    EXPECT_EQ(log.withEvent("managed.session_ok").size(), 1u);
    // The waiter got the start's own cancellation: nothing had arrived to discard.
    EXPECT_TRUE(log.withEvent("managed.session_discarded").empty());
}

TEST(ManagedAI, StartEndingAfterResetIsDiscarded)
{
    // The start's answer is in, but the reset comes before the waiter resumes.
    ManagedAI::Options options;
    // Lets the test choose the moment at which the start completes, without a server or a timer.
    auto gate = std::make_shared<Async::Notifier>();
    // The outer lambda is a plain function that calls an inner coroutine and passes the gate as a
    // parameter. Parameters are copied into the coroutine's frame, while captures stay in the
    // lambda object, so the gate outlives the suspension even if the lambda is gone by then.
    options.sessionStarter = [gate](Async::Context context) -> QCoro::Task<ManagedAI::Session> {
        return [](std::shared_ptr<Async::Notifier> gate) -> QCoro::Task<ManagedAI::Session> {
            // Waits on a fresh token instead of the one in the context, so a reset does not
            // interrupt the wait and the start still delivers a result.
            co_await Async::waitForSignal(gate.get(), &Async::Notifier::fired, Async::CancelToken());
            co_return ManagedAI::Session{"late", 4102444800.0};
        }(gate);
    };
    AITestRig rig(options);
    CapturedLog log;
    auto waiting = rig.session.bearer();
    // Lets the start settle at its wait on the gate; a Qt signal emitted while nothing is
    // connected is not kept for later.
    drainEvents();
    gate->fire();
    rig.session.reset();
    EXPECT_TRUE(isCancellation([&] { await(std::move(waiting)); }));
    EXPECT_FALSE(rig.session.hasSession());
    log.flushed();
    // Here an answer had arrived and was thrown away, so the waiter logs a discard and no success,
    // unlike a start cancelled before its answer.
    EXPECT_EQ(log.withEvent("managed.session_discarded").size(), 1u);
    EXPECT_EQ(log.withEvent("managed.session_ok").size(), 0u);
}

// A waiter's token cancels only its own wait. The start belongs to the session and goes on for the
// remaining callers.
TEST(ManagedAI, CancelledWaiterLeavesTheStartToOthers)
{
    AITestRig rig;
    rig.server.setSessionDelay(200);
    Async::CancelToken impatient;
    auto cancelled = rig.session.bearer(Async::Context(impatient));
    auto patient = rig.session.bearer();
    // The lambda holds a copy of the token, and copies share their state, so cancelling it reaches
    // the waiter. The timer fires while the server is still delaying its answer.
    QTimer::singleShot(20, [impatient] { impatient.cancel(); });
    EXPECT_TRUE(isCancellation([&] { await(std::move(cancelled)); }));
    EXPECT_TRUE(rig.session.isStarting());
    EXPECT_EQ(await(std::move(patient)), "session-1");
    EXPECT_EQ(rig.server.sessionsGranted(), 1);
}

TEST(ManagedAI, AccountChangeDropsTheSessionAndCancelsTheStart)
{
    {
        SCOPED_TRACE("change noticed by the next token request");
        ManualAccount account;
        AITestRig rig(account.options());
        EXPECT_EQ(await(rig.session.bearer()), "session-1");
        *account.version += 1;
        // Changes the account letter in the ID tokens that follow; the counter runs on, hence
        // "id-b-2" for the second token.
        rig.idTokens.account = "b";
        EXPECT_EQ(await(rig.session.bearer()), "session-2");
        EXPECT_EQ(rig.server.idTokens(), (QStringList{"id-a-1", "id-b-2"}));
    }
    {
        SCOPED_TRACE("change during a start, noticed by a waiter");
        ManualAccount account;
        ManagedAI::Options options = account.options();
        auto gate = std::make_shared<Async::Notifier>();
        // Same construction as in StartEndingAfterResetIsDiscarded: the gate is a coroutine
        // parameter so that it survives the suspension.
        options.sessionStarter = [gate](Async::Context) -> QCoro::Task<ManagedAI::Session> {
            return [](std::shared_ptr<Async::Notifier> gate) -> QCoro::Task<ManagedAI::Session> {
                co_await Async::waitForSignal(gate.get(), &Async::Notifier::fired, Async::CancelToken());
                co_return ManagedAI::Session{"old-account", 4102444800.0};
            }(gate);
        };
        AITestRig rig(options);
        CapturedLog log;
        auto waiting = rig.session.bearer();
        drainEvents();
        *account.version += 1;
        gate->fire();
        // Nobody called reset() here. The waiter finds that the revision differs from the one its
        // start began with, drops the result and ends as cancelled.
        EXPECT_TRUE(isCancellation([&] { await(std::move(waiting)); }));
        EXPECT_FALSE(rig.session.hasSession());
        log.flushed();
        EXPECT_EQ(log.withEvent("managed.session_discarded").size(), 1u);
    }
}

TEST(ManagedAI, SignInChangeCancelsAStartOfTheOldAccount)
{
    // The default account revision is the process-wide one that setSignedIn bumps.
    AITestRig rig;
    rig.server.setSessionExpiry(rig.clock->now().addSecs(3600));
    EXPECT_EQ(await(rig.session.bearer()), "session-1");
    // Set only after the first session is in, so just the renewal is slow enough to be
    // interrupted.
    rig.server.setSessionDelay(300);
    rig.clock->advance(std::chrono::hours(2)); // the session has expired
    CapturedLog log;
    auto waiting = rig.session.bearer();
    // The first request granted session-1; the second is the renewal that the sign-in change has
    // to hit.
    ASSERT_TRUE(spinUntil([&] { return rig.server.http().count(FakeAIServer::sessionPath) == 2; }));
    // The revision is shared by the whole process and other tests move it too, so only the
    // difference is checked.
    const quint64 before = ManagedAI::accountRevision();

    ManagedAI::setSignedIn(QStringLiteral("b@example.com"));
    EXPECT_EQ(ManagedAI::accountRevision(), before + 1);
    // Noticed on the next turn, without waiting for another token request.
    drainEvents();
    EXPECT_FALSE(rig.session.isStarting());
    EXPECT_FALSE(rig.session.hasSession());
    EXPECT_TRUE(isCancellation([&] { await(std::move(waiting)); }));
    // The waiter of the cancelled start says why it got no session.
    log.flushed();
    const auto discarded = log.withEvent("managed.session_discarded");
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0].level, Log::Level::info);
    EXPECT_EQ(discarded[0].cat, Log::Category::kavri);
    EXPECT_EQ(discarded[0].fields, std::nullopt);

    rig.server.setSessionDelay(0);
    // The clock has moved on two hours, so the expiry must move with it: the sign-out check below
    // needs a session that is still valid.
    rig.server.setSessionExpiry(rig.clock->now().addSecs(3600));
    rig.idTokens.account = "b";
    // The cancelled renewal had taken session-2 and the second ID token, so both counters stand at
    // three.
    EXPECT_EQ(await(rig.session.bearer()), "session-3");
    EXPECT_EQ(rig.server.idTokens().last(), "id-b-3");

    // Signing out drops a valid session at once.
    ManagedAI::setSignedIn(std::nullopt);
    // The holder reacts to the account change on the event loop, so the events must run before the
    // session is seen to be gone.
    drainEvents();
    EXPECT_FALSE(rig.session.hasSession());
}

TEST(ManagedAI, SetSignedInLogs)
{
    struct Case {
        const char *name;
        bool configured;
        std::optional<QString> email;
        QString event;
        Log::Level level;
        std::optional<QString> field;
        // Nullopt means that the field must be absent from the entry, not present and empty.
        std::optional<QString> value;
    };
    const Case cases[] = {
        {"sign-in", true, "Ann@Corp.Example", "managed.available", Log::Level::info, "domain", "Corp.Example"},
        {"several @", true, "a@b@c.example", "managed.available", Log::Level::info, "domain", "c.example"},
        {"empty e-mail", true, "", "managed.available", Log::Level::info, "domain", std::nullopt},
        {"sign-out", true, std::nullopt, "managed.unavailable", Log::Level::info, "reason", "signed_out"},
        {"no AI server", false, "ann@corp.example", "managed.unavailable", Log::Level::notice, "reason", "no_proxy_url"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.configured)
            UserDefaults::shared().set(OAuthConfig::aiProxyURLKey, "https://ai.example.test");
        else
            UserDefaults::shared().remove(OAuthConfig::aiProxyURLKey);
        CapturedLog log;
        ManagedAI::setSignedIn(c.email);
        const auto entries = log.flushed();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].event, c.event);
        EXPECT_EQ(entries[0].level, c.level);
        EXPECT_EQ(entries[0].cat, Log::Category::kavri);
        // An entry may have no fields at all; an empty map lets both checks below handle that as
        // an absent field.
        const auto fields = entries[0].fields.value_or(QMap<QString, QString>());
        if (c.value)
            EXPECT_EQ(fields.value(*c.field), *c.value);
        else
            EXPECT_FALSE(fields.contains(*c.field));
    }
    // The setting is process-wide, so the address must not stay behind for later tests.
    UserDefaults::shared().remove(OAuthConfig::aiProxyURLKey);
}

// refused() acts only if the token it is given is the one held, so a late refusal of an older
// token cannot throw away a newer session.
TEST(ManagedAI, RefusedTokenDropsOnlyThatSession)
{
    AITestRig rig;
    EXPECT_EQ(await(rig.session.bearer()), "session-1");
    rig.session.refused("session-0");
    EXPECT_TRUE(rig.session.hasSession());
    rig.session.refused("session-1");
    EXPECT_FALSE(rig.session.hasSession());

    // A start that is running is newer than any refused token: it goes on.
    rig.server.setSessionDelay(150);
    auto waiting = rig.session.bearer();
    ASSERT_TRUE(spinUntil([&] { return rig.server.http().count(FakeAIServer::sessionPath) == 2; }));
    rig.session.refused("session-1");
    EXPECT_TRUE(rig.session.isStarting());
    EXPECT_EQ(await(std::move(waiting)), "session-2");
    // Dropping a refused token is not a reset: the revision still has the single step from the
    // first bearer() call.
    EXPECT_EQ(rig.session.revision(), 1u);
}

TEST(ManagedAI, Usage)
{
    AITestRig rig;
    // Four different numbers, so that counters read into the wrong place would show.
    rig.server.setUsage(12, 3456, 2, 789);
    EXPECT_EQ(await(rig.session.usage()), (ManagedAI::Usage{12, 3456, 2, 789}));
    // No session yet: one was started first, and its token went with the request.
    const auto request = rig.server.http().requests(FakeAIServer::usagePath).first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), "Bearer session-1");

    // A refused usage request is an HTTPError; the session stays.
    rig.server.queueUsage(FakeAIServer::error(401, "expired"));
    // Even a 401 on the usage request does not drop the session by itself, and no second session
    // is started.
    const auto error = thrown<HTTPError>([&] { await(rig.session.usage()); });
    EXPECT_EQ(error.status(), 401);
    EXPECT_TRUE(rig.session.hasSession());
    EXPECT_EQ(rig.server.sessionsGranted(), 1);

    // A counter missing from the answer is a decoding failure.
    rig.server.queueUsage(FakeHttpServer::Response::json(R"({"requests":1,"tokens":2,"daily_requests":3})"));
    thrown<DecodingError>([&] { await(rig.session.usage()); });
}

// The demo's server counts as a real one does: each chat answered is a
// request and brings its tokens; a refused chat counts nothing.
TEST(ManagedAI, UsageCountsTheChatsAnswered)
{
    AITestRig rig;
    // Sets the two limits, which come back as the last two counters; the first two start at zero
    // and grow with the chats.
    rig.server.countUsage(500, 100000);
    EXPECT_EQ(await(rig.session.usage()), (ManagedAI::Usage{0, 0, 500, 100000}));

    rig.server.queueAnswer(QStringLiteral("Twelve bytes"));
    await(rig.client.complete(QStringLiteral("System: 17 bytes."), QStringLiteral("Eight b."), 100, 0.2, true));
    rig.server.queueChat(FakeAIServer::error(503, QStringLiteral("overloaded")));
    thrown<KavriError>([&] { await(rig.client.complete(QStringLiteral("S"), QStringLiteral("U"), 100, 0.2, true)); });
    // Three Hangul syllables are 9 bytes in UTF-8 and give 3 tokens. Counting characters instead
    // would give 1, so this answer tells the two apart.
    rig.server.setChatHandler([](const FakeAIServer::ChatCall &) { return FakeAIServer::answer(QStringLiteral("한국어")); });
    await(rig.client.complete(QStringLiteral("S"), QStringLiteral("U"), 100, 0.2, true));

    // Tokens: a quarter of the UTF-8 bytes, rounded up, of each message and answer.
    const qint64 first = 5 + 2 + 3; // 17, 8 and 12 bytes
    const qint64 second = 1 + 1 + 3; // 1, 1 and 9 bytes
    // Three chats were sent and two answered: 2 requests and 10 + 5 = 15 tokens.
    EXPECT_EQ(await(rig.session.usage()), (ManagedAI::Usage{2, first + second, 500, 100000}));
}

TEST(ManagedAI, SessionRecord)
{
    // The unknown field "x" is ignored, while token and a numeric expires_at are both required, as
    // the two throwing cases below show.
    const auto session = ManagedAI::Session::fromJSON(JSONReader::parse(R"({"token":"t","expires_at":1772442000.5,"x":1})"));
    EXPECT_EQ(session.token, "t");
    // The expiry is in seconds with a fraction, which is kept to the millisecond: 1772442000.5
    // becomes 1772442000500 ms.
    EXPECT_EQ(session.expires(), QDateTime::fromMSecsSinceEpoch(1772442000500, Qt::UTC));
    EXPECT_THROW(ManagedAI::Session::fromJSON(JSONReader::parse(R"({"token":"t","expires_at":"soon"})")), DecodingError);
    EXPECT_THROW(ManagedAI::Session::fromJSON(JSONReader::parse(R"({"expires_at":1})")), DecodingError);
    // Absurd expiries stay representable.
    EXPECT_TRUE((ManagedAI::Session{"t", 1e300}.expires().isValid()));

    // The base path is kept and the endpoint is appended to it. Ordinary relative URL resolution
    // would replace "base", since it has no slash at its end.
    EXPECT_EQ(ManagedAI::endpoint(QUrl("https://ai.example.test/base"), "v1/session").toString(),
              "https://ai.example.test/base/v1/session");
    EXPECT_EQ(ManagedAI::endpoint(QUrl("http://127.0.0.1:8080"), "v1/usage").toString(), "http://127.0.0.1:8080/v1/usage");
}
