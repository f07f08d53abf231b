// The updater's status, probes, offline retries and deferred install, with
// fake time and a scripted engine.
#include "UpdateTestRig.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"

#include "Support/HTTPError.h"
#include "Support/URLError.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <deque>

using namespace QuorvantaTest;
using Kind = Updater::Status::Kind;
using Blocker = UpdateTiming::Blocker;
using namespace std::chrono_literals;

namespace {

// Answers each check with the next scripted answer; a held check waits
// until released.
class ScriptedEngine final : public UpdateEngine {
public:
    using Answer = std::function<std::optional<UpdateFeed::Item>()>;

    // The base gets an empty config because the work it would steer is overridden below: checks
    // are scripted, and prepare and install are merely counted.
    ScriptedEngine() : UpdateEngine(Config{}) {}

    // Set this before the check that should use it. With {none(), offline()} the first check finds
    // nothing and every later one is offline, since the last answer stays in the queue.
    std::deque<Answer> answers;
    int checks = 0;
    int prepares = 0;
    int installs = 0;
    // Read once, when a check begins. Clearing it lets later checks through but doesn't wake one
    // that already waits; that takes release.fire() as well.
    bool hold = false;
    Async::Notifier release;

    QCoro::Task<std::optional<UpdateFeed::Item>> check(Async::Context context) override
    {
        // Counted before the wait, so a test can see that a held check has begun.
        ++checks;
        if (hold)
            co_await Async::waitForSignal(&release, &Async::Notifier::fired, context.token);
        // An empty script means "no update", so tests that don't care about the answer can leave
        // it out. The answer is copied, as the queue may drop its front before the copy is called.
        Answer answer = answers.empty() ? Answer([] { return std::optional<UpdateFeed::Item>(); }) : answers.front();
        if (answers.size() > 1)
            answers.pop_front();
        // The scripted function runs here, inside the coroutine, so an exception it throws reaches
        // the updater through the awaited task, as a failed check would.
        co_return answer();
    }
    QCoro::Task<void> prepare(UpdateFeed::Item, Async::Context) override
    {
        ++prepares;
        co_return;
    }
    bool isPrepared() const override { return true; }
    void install(const AppMover::Relaunch &) override { ++installs; }
    void cleanLeftovers() override {}
};

UpdateFeed::Item item(const char *version, qint64 build)
{
    UpdateFeed::Item i;
    i.version = QString::fromUtf8(version);
    i.build = build;
    // The version is repeated in the notes so that a test can tell which item's notes reached the
    // user check.
    i.notes = QStringLiteral("Notes of ") + i.version;
    return i;
}

ScriptedEngine::Answer none()
{
    return [] { return std::optional<UpdateFeed::Item>(); };
}
ScriptedEngine::Answer found(const char *version, qint64 build)
{
    // Captures the pointer and not the text, so the version must outlive the answer; string
    // literals do.
    return [=] { return std::optional(item(version, build)); };
}
ScriptedEngine::Answer offline()
{
    // The return type has to be spelled out: a lambda that just throws is deduced as void and
    // wouldn't convert to Answer.
    return []() -> std::optional<UpdateFeed::Item> { throw URLError(URLError::notConnectedToInternet); };
}
ScriptedEngine::Answer serverError()
{
    return []() -> std::optional<UpdateFeed::Item> { throw HTTPError(503, QStringLiteral("busy")); };
}

// Joins the fake surroundings of UpdateRig to an updater that runs on the scripted engine. Members
// are destroyed in reverse order and before the base, so the updater goes first, while its engine
// and the rig's clock still exist.
struct Rig : UpdateRig {
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::unique_ptr<TestUpdater> updater;

    // Kept apart from construction so that a test can fill in the answers and the hold before the
    // updater exists. Call it before settle(), which dereferences the updater.
    TestUpdater &start()
    {
        updater = std::make_unique<TestUpdater>(deps());
        updater->startEngine(engine);
        return *updater;
    }
    // Runs the event loop until no check or install is under way. A failed ASSERT returns from
    // this function alone, so the calling test still goes on to its next line.
    void settle() { ASSERT_TRUE(spinUntil([&] { return !updater->isActive(); })); }
};

// Takes one field from each entry, in log order. An entry without fields yields an empty string
// rather than being skipped, so the result keeps one element per entry and a comparison also
// checks the count.
std::vector<QString> values(const std::vector<Log::Entry> &entries, const QString &field)
{
    std::vector<QString> out;
    for (const auto &e : entries)
        out.push_back(e.fields ? e.fields->value(field) : QString());
    return out;
}

// Every row gets a fresh rig and differs from the installed bundle in the points it names. A copy
// that doesn't start either gives a reason, with the status notInstalled, or stays idle without
// one.
TEST(Updater, StartsOnlyAsABundleThatNeedsNoMoveOfANumberedConfiguredBuild)
{
    struct Case {
        const char *name;
        bool bundle;
        QString executable; // when not the bundle's
        AppMover::Location location;
        bool runningTests;
        QString feed;
        QString key;
        bool started;
        Kind status;
        QString reason;
        // Last and with a default, so that just the row about a missing build number has to give
        // it.
        qint64 build = 1;
    };
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    const QString feed = QStringLiteral("https://updates.example.com/feed.json");
    const Case cases[] = {
        {"installed bundle", true, {}, AppMover::Location::installed, false, feed, key, true, Kind::idle, {}},
        // A bundle in ~/Apps or the home folder updates where it is.
        {"a bundle elsewhere", true, {}, AppMover::Location::elsewhere, false, feed, key, true, Kind::idle, {}},
        // Build 0 would take every version for newer.
        {"a build without a number", true, {}, AppMover::Location::installed, false, feed, key, false, Kind::idle, {}, 0},
        {"the Debian package", false, QStringLiteral("/usr/bin/quorvanta"), AppMover::Location::installed, false, feed, key,
         false, Kind::notInstalled, QStringLiteral("package")},
        {"removable media", true, {}, AppMover::Location::diskImage, false, feed, key, false, Kind::notInstalled,
         QStringLiteral("disk_image")},
        {"a temporary folder", true, {}, AppMover::Location::translocated, false, feed, key, false, Kind::notInstalled,
         QStringLiteral("translocated")},
        {"a build tree", false, QStringLiteral("/home/ana/src/build/quorvanta"), AppMover::Location::elsewhere, false,
         feed, key, false, Kind::idle, {}},
        {"a test run", true, {}, AppMover::Location::installed, true, feed, key, false, Kind::idle, {}},
        {"no feed", true, {}, AppMover::Location::installed, false, QStringLiteral("  "), key, false, Kind::idle, {}},
        {"a feed over http", true, {}, AppMover::Location::installed, false,
         QStringLiteral("http://updates.example.com/feed.json"), key, false, Kind::idle, {}},
        {"a key that is no key", true, {}, AppMover::Location::installed, false, feed, QStringLiteral("c2hvcnQ="), false,
         Kind::idle, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        CapturedLog log;
        // This record is static, hence shared by the updaters of all rows. Left alone, it could
        // keep a later row from logging the entry that is counted below.
        TestUpdater::forgetNotInstalledLogForTesting();
        const QString bundle = rig.makeBundle(QStringLiteral("opt/Quorvanta"), "1.0");
        int engines = 0;
        Updater::Dependencies deps = rig.deps();
        // A row that isn't a bundle still has one made on disk, but the updater is told of an
        // executable outside it.
        const QString exe = c.bundle ? bundle + QStringLiteral("/bin/quorvanta") : c.executable;
        deps.executable = [exe] { return exe; };
        deps.locate = [c](const QString &) { return c.location; };
        deps.runningTests = [c] { return c.runningTests; };
        deps.build = [c] { return c.build; };
        deps.info = [c](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("QVUpdateFeedURL"))
                return c.feed;
            if (name == QLatin1String("QVUpdatePublicKey"))
                return c.key;
            return std::nullopt;
        };
        // Counts how often an engine is asked for. A copy that must not update itself may not even
        // build one, so the count there has to stay 0.
        deps.makeEngine = [&engines](UpdateEngine::Config config) {
            ++engines;
            return std::make_shared<ScriptedEngine>();
        };
        TestUpdater updater(deps);
        // Started twice on purpose: the second call must add neither an engine nor a log entry,
        // which the counts of 1 below would show.
        updater.start();
        updater.start();
        EXPECT_EQ(updater.hasController(), c.started);
        EXPECT_EQ(engines, c.started ? 1 : 0);
        EXPECT_EQ(updater.status().kind, c.status);
        EXPECT_EQ(updater.notInstalledReason(), c.reason);
        log.flushed();
        EXPECT_EQ(log.withEvent(QStringLiteral("updater.started")).size(), c.started ? 1u : 0u);
        const auto notInstalled = log.withEvent(QStringLiteral("updater.not_installed"));
        // Fatal, because the check after it reads element 0, which must exist.
        ASSERT_EQ(notInstalled.size(), c.reason.isEmpty() ? 0u : 1u);
        if (!c.reason.isEmpty())
            EXPECT_EQ(notInstalled[0].fields->value(QStringLiteral("reason")), c.reason);
        // Without a controller nothing ever checks.
        if (!c.started) {
            // Both calls must leave the status as it was: notInstalled keeps its kind, and idle
            // doesn't turn into checking.
            updater.probe();
            updater.retryOffline(QStringLiteral("network"));
            EXPECT_EQ(updater.status().kind, c.status);
        }
    }
}

// The build that was put back is the app's own record, in its settings: a
// note beside the bundle (which whoever can write that folder could leave)
// counts for nothing, and the record goes once this build or a newer one runs.
TEST(Updater, AtStartDropsTheKeptBundleAndKeepsTheRefusedBuildOnlyWhileItIsAhead)
{
    // A well-formed key and feed are needed for the updater to start at all; without them no
    // engine would be made and nothing would be told.
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    const struct {
        const char *name;
        qint64 stored; // 0: none
        qint64 running;
        qint64 expected; // what the engine is told and the settings keep
    } cases[] = {
        {"none stored, a note planted beside the bundle", 0, 3, 0},
        {"a newer build was put back", 7, 3, 7},
        {"this build was put back, and runs now", 7, 7, 0},
        {"an older build was put back", 7, 9, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        const QString bundle = rig.makeBundle(QStringLiteral("apps/Quorvanta"), "1.0");
        rig.makeBundle(QStringLiteral("apps/.Quorvanta.previous"), "0.9");
        // The planted 5 is above the running build 3, so if the note were read, the engine would
        // be told 5 in the first case and not the expected 0.
        rig.dir.write(QStringLiteral("apps/.Quorvanta.rolled-back"), "5");
        // With 0 nothing is written, so the first case starts with the setting absent rather than
        // stored as zero.
        if (c.stored)
            rig.defaults->set(Updater::refusedBuildKey, c.stored);
        Updater::Dependencies deps = rig.deps();
        deps.executable = [bundle] { return bundle + QStringLiteral("/bin/quorvanta"); };
        deps.locate = [](const QString &) { return AppMover::Location::installed; };
        deps.build = [running = c.running] { return running; };
        deps.info = [key](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("QVUpdateFeedURL"))
                return QStringLiteral("https://updates.example.com/feed.json");
            if (name == QLatin1String("QVUpdatePublicKey"))
                return key;
            return std::nullopt;
        };
        // Optional, so that an engine that was never made (no value) can't pass for one that was
        // told 0.
        std::optional<qint64> told;
        // Builds the real engine, because ScriptedEngine's cleanLeftovers() does nothing while
        // this test looks at the disk for the previous bundle. The refused build is read first, as
        // the config is moved away on the next line.
        deps.makeEngine = [&](UpdateEngine::Config config) {
            told = config.refusedBuild;
            return std::make_shared<UpdateEngine>(std::move(config));
        };
        TestUpdater updater(deps);
        updater.start();

        EXPECT_FALSE(QFileInfo::exists(rig.dir.filePath(QStringLiteral("apps/.Quorvanta.previous"))));
        // The record survives while it is strictly greater than the running build: 7 stays when 3
        // runs, but is dropped when 7 or 9 runs.
        EXPECT_EQ(told, c.expected);
        // An absent setting reads as 0 here, so a dropped record matches the expected 0.
        EXPECT_EQ(rig.defaults->value(Updater::refusedBuildKey).value_or(0).toLongLong(), c.expected);
    }
}

// Walks one updater through no update, an update, a server error and the ready state, then reads
// the log for the whole walk.
TEST(Updater, StatusFollowsTheAnswersOfProbes)
{
    Rig rig;
    CapturedLog log;
    rig.engine->answers = {none(), found("2.0", 2), serverError()};
    // Holds the first check so that the checking status can be observed; otherwise it could be
    // over before the test looks.
    rig.engine->hold = true;
    rig.start();
    EXPECT_EQ(rig.updater->status().kind, Kind::idle);

    rig.updater->probe();
    // Lets the started check run up to its wait.
    drainEvents();
    EXPECT_EQ(rig.updater->status().kind, Kind::checking);
    rig.engine->hold = false;
    rig.engine->release.fire();
    rig.settle();
    EXPECT_EQ(rig.updater->status().kind, Kind::upToDate);

    // Moves past the five-second debounce, so that the next probe is sure to reach the engine.
    rig.clock->advance(10s);
    rig.updater->probe();
    rig.settle();
    EXPECT_EQ(rig.updater->status(), Updater::Status::available(QStringLiteral("2.0")));

    rig.clock->advance(10s);
    rig.updater->probe();
    rig.settle();
    EXPECT_EQ(rig.updater->status().kind, Kind::failed);
    // The server answered with 503, so the network is there; waiting for it to return would be
    // pointless and no retry is armed.
    EXPECT_FALSE(rig.updater->offlineRetry().isPending);

    log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.up_to_date")).size(), 1u);
    // From here on this variable hides the helper found(), which the script at the top of the test
    // uses.
    const auto found = log.withEvent(QStringLiteral("updater.update_found"));
    ASSERT_EQ(found.size(), 1u);
    // The update came from a probe and not from checkForUpdates(), hence "false".
    EXPECT_EQ(found[0].fields->value(QStringLiteral("user_initiated")), QStringLiteral("false"));
    const auto failed = log.withEvent(QStringLiteral("updater.failed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    // A failure with the network up is logged as an error without this field; the offline tests
    // expect a warning with "offline" set to "true".
    EXPECT_FALSE(failed[0].fields->contains(QStringLiteral("offline")));

    // Ready: probes do nothing; a failure elsewhere leaves the status alone.
    rig.updater->updateReady(QStringLiteral("2.0"), [] {});
    // Compared with a remembered count, so this part doesn't depend on how many checks ran above.
    const int checks = rig.engine->checks;
    rig.updater->probe();
    EXPECT_EQ(rig.engine->checks, checks);
    EXPECT_EQ(rig.updater->status(), Updater::Status::ready(QStringLiteral("2.0")));
    rig.updater->checkFailed(std::make_exception_ptr(HTTPError(500, {})));
    EXPECT_EQ(rig.updater->status(), Updater::Status::ready(QStringLiteral("2.0")));
    // A cancellation is nothing at all.
    log.flushed();
    // Drops the entries of the steps above, so that the log can be expected to be entirely empty
    // after the cancellation.
    log.clear();
    rig.updater->checkFailed(std::make_exception_ptr(CancellationError()));
    EXPECT_TRUE(log.flushed().empty());
}

// Probes come at 0 s, 2 s and 6 s. The one at 2 s lies within five seconds of the first and is
// dropped; the one at 6 s gets through, even though the first check is still held.
TEST(Updater, DebouncesProbesForFiveSecondsWhileChecking)
{
    Rig rig;
    rig.engine->hold = true;
    rig.start();
    rig.updater->probe();
    rig.clock->advance(2s);
    rig.updater->probe();
    drainEvents();
    EXPECT_EQ(rig.engine->checks, 1);
    rig.clock->advance(4s);
    rig.updater->probe();
    drainEvents();
    EXPECT_EQ(rig.engine->checks, 2);
    rig.engine->hold = false;
    // One signal wakes the waiting checks. The script is empty, so the outcome is "no update".
    rig.engine->release.fire();
    rig.settle();
    EXPECT_EQ(rig.updater->status().kind, Kind::upToDate);
}

// Follows one failure through all its retries. The count rises when a retry is triggered, not when
// a failure arrives, so it goes from {0, true} after the first failure to {3, false} after the
// third retry has failed too.
TEST(Updater, RetriesAnOfflineFailureThreeTimesThenGivesUp)
{
    Rig rig;
    CapturedLog log;
    // The first check succeeds to give a status worth keeping; the offline answer then stays for
    // every check after it.
    rig.engine->answers = {none(), offline()};
    rig.start();
    rig.updater->probe();
    rig.settle();
    ASSERT_EQ(rig.updater->status().kind, Kind::upToDate);

    // A background failure offline leaves the status as it was and arms a retry.
    rig.updater->checkFailed(std::make_exception_ptr(URLError(URLError::notConnectedToInternet)));
    EXPECT_EQ(rig.updater->status().kind, Kind::upToDate);
    EXPECT_EQ(rig.updater->offlineRetry(), (Updater::OfflineRetry{0, true}));

    // Retry 1 by the timer, retry 2 by the network's return, retry 3 by the timer; each fails offline.
    rig.clock->advance(Updater::retryDelay);
    rig.settle();
    // Stands for the network coming back: the pending retry starts at once, without the clock
    // moving.
    rig.updater->retryOffline(QStringLiteral("network"));
    rig.settle();
    rig.clock->advance(Updater::retryDelay);
    rig.settle();
    // One probe and three retries make 4 checks.
    EXPECT_EQ(rig.engine->checks, 4);
    EXPECT_EQ(rig.updater->offlineRetry(), (Updater::OfflineRetry{3, false}));
    // Nothing is armed any more.
    rig.clock->advance(Updater::retryDelay * 2);
    rig.updater->retryOffline(QStringLiteral("network"));
    rig.settle();
    EXPECT_EQ(rig.engine->checks, 4);

    log.flushed();
    const auto failed = log.withEvent(QStringLiteral("updater.failed"));
    // Also 4, but made up differently: the failure handed in directly and the three failed
    // retries. The first probe succeeded.
    ASSERT_EQ(failed.size(), 4u);
    for (const auto &entry : failed) {
        EXPECT_EQ(entry.level, Log::Level::warning);
        EXPECT_EQ(entry.fields->value(QStringLiteral("offline")), QStringLiteral("true"));
    }
    // Four failures but three pending entries: each of the first three arms a retry, while the
    // fourth finds the limit reached and logs that the updater gave up.
    EXPECT_EQ(values(log.withEvent(QStringLiteral("updater.retry_pending")), QStringLiteral("attempt")),
              (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(values(log.withEvent(QStringLiteral("updater.retry")), QStringLiteral("trigger")),
              (std::vector<QString>{QStringLiteral("timer"), QStringLiteral("network"), QStringLiteral("timer")}));
    const auto gaveUp = log.withEvent(QStringLiteral("updater.retry_gave_up"));
    ASSERT_EQ(gaveUp.size(), 1u);
    EXPECT_EQ(gaveUp[0].fields->value(QStringLiteral("attempts")), QStringLiteral("3"));

    // A success resets the count.
    rig.engine->answers = {none()};
    rig.updater->probe();
    rig.settle();
    EXPECT_EQ(rig.updater->offlineRetry(), Updater::OfflineRetry{});
}

// No check runs in this test: failures are handed in directly, so any engine check would have to
// come from a retry that shouldn't have happened.
TEST(Updater, RetryRulesWhenChecksAreOffOrTheFailureIsNotOffline)
{
    Rig rig;
    CapturedLog log;
    rig.start();
    rig.updater->checkFailed(std::make_exception_ptr(URLError(URLError::notConnectedToInternet)));
    // A failure that is not offline clears the pending retry and its timer, keeping the count.
    rig.updater->checkFailed(std::make_exception_ptr(HTTPError(500, {})));
    EXPECT_EQ(rig.updater->offlineRetry(), (Updater::OfflineRetry{0, false}));
    // Had the timer survived the second failure, it would fire now and raise the count of checks.
    rig.clock->advance(Updater::retryDelay);
    EXPECT_EQ(rig.engine->checks, 0);

    // With automatic checks off a retry counts and starts nothing.
    rig.updater->setAutomaticallyChecks(false);
    rig.updater->checkFailed(std::make_exception_ptr(URLError(URLError::notConnectedToInternet)));
    rig.updater->retryOffline(QStringLiteral("network"));
    // The trigger used up the pending retry and counted it, 0 to 1, though automatic checks being
    // off kept it from reaching the engine.
    EXPECT_EQ(rig.updater->offlineRetry(), (Updater::OfflineRetry{1, false}));
    EXPECT_EQ(rig.engine->checks, 0);
    log.flushed();
    EXPECT_TRUE(log.withEvent(QStringLiteral("updater.retry")).empty());
}

// A timeout alone doesn't say that the network was gone. The time slept during the check decides
// it, so the clocks have to move between the start of the check and its failure.
TEST(Updater, TimeoutAcrossASleepCountsAsOffline)
{
    Rig rig;
    CapturedLog log;
    rig.engine->hold = true;
    rig.engine->answers = {[]() -> std::optional<UpdateFeed::Item> { throw URLError(URLError::timedOut); }};
    rig.start();
    rig.updater->probe();
    // The check must have begun and be waiting before the clocks jump; otherwise the sleep would
    // fall before it and not count.
    drainEvents();
    // 40 s passed on the continuous clock, of which 30 asleep.
    rig.clocks.continuousNs += 40'000'000'000LL;
    // This clock stands still during sleep. The difference between the two, 40 - 10 = 30 seconds,
    // is what the log reports as slept_s.
    rig.clocks.suspendingNs += 10'000'000'000LL;
    rig.engine->release.fire();
    rig.settle();
    log.flushed();
    const auto failed = log.withEvent(QStringLiteral("updater.failed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::warning);
    EXPECT_EQ(failed[0].fields->value(QStringLiteral("slept_s")), QStringLiteral("30"));
    EXPECT_EQ(failed[0].fields->value(QStringLiteral("offline")), QStringLiteral("true"));
    EXPECT_TRUE(rig.updater->offlineRetry().isPending);
}

// The pending install is polled once a minute and runs at the first poll at which the blocker
// gives no reason.
TEST(Updater, WaitsWhileTheBlockerNamesAReasonAndLogsEachChangeOnce)
{
    Rig rig;
    CapturedLog log;
    rig.start();
    std::optional<Blocker> blocker;
    // Captured by reference, so that each poll sees the value the test has set last.
    rig.updater->setRestartBlocker([&] { return blocker; });
    int installs = 0;
    rig.updater->updateReady(QStringLiteral("2.0"), [&] { ++installs; });
    EXPECT_EQ(rig.updater->status(), Updater::Status::ready(QStringLiteral("2.0")));

    // One minute each: meeting twice, then each other reason, then free.
    const std::optional<Blocker> answers[] = {Blocker::meeting, Blocker::meeting, Blocker::popoverOpen, Blocker::busy,
                                              Blocker::busy, Blocker::notIdle, Blocker::meeting};
    for (const auto &answer : answers) {
        blocker = answer;
        // The two steps add up to one minute, the poll interval, so each answer in the list is
        // asked for by one poll.
        rig.clock->advance(59s);
        rig.clock->advance(1s);
        EXPECT_EQ(installs, 0);
        EXPECT_TRUE(rig.updater->pendingInstall());
    }
    blocker.reset();
    rig.clock->advance(60s);
    EXPECT_EQ(installs, 1);
    EXPECT_FALSE(rig.updater->pendingInstall());
    // Ten more poll intervals: the install is used up and must not run again.
    rig.clock->advance(10min);
    EXPECT_EQ(installs, 1);

    log.flushed();
    // The logged raw values read back as the blockers they name.
    for (Blocker b : {Blocker::meeting, Blocker::notIdle, Blocker::popoverOpen, Blocker::busy})
        EXPECT_EQ(UpdateTiming::fromRawValue(UpdateTiming::rawValue(b)), b);
    // Reading back is case-sensitive, and an unknown text gives no value rather than some default
    // blocker.
    EXPECT_FALSE(UpdateTiming::fromRawValue(QStringLiteral("Meeting")).has_value());
    // Seven blocked polls leave five entries: the repeated meeting and the repeated busy are
    // logged once each. The last meeting is logged again, because other reasons came between.
    EXPECT_EQ(values(log.withEvent(QStringLiteral("updater.waiting")), QStringLiteral("blocker")),
              (std::vector<QString>{QStringLiteral("meeting"), QStringLiteral("popover_open"), QStringLiteral("busy"),
                                    QStringLiteral("not_idle"), QStringLiteral("meeting")}));
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.installing_when_free")).size(), 1u);
}

// Sets no blocker, so the default one decides, and it has nothing against the first poll.
TEST(Updater, InstallsAtTheFirstPollWithTheDefaultBlockerAndRestartsThePollOnASecondHandOver)
{
    Rig rig;
    rig.start();
    QStringList ran;
    rig.updater->updateReady(QStringLiteral("2.0"), [&] { ran << QStringLiteral("2.0"); });
    rig.clock->advance(30s);
    rig.updater->updateReady(QStringLiteral("2.1"), [&] { ran << QStringLiteral("2.1"); });
    // This is 89 s after the first hand-over and 59 s after the second. The first poll would have
    // been due at 60 s, so an empty list shows that the second hand-over started the minute
    // afresh.
    rig.clock->advance(59s);
    EXPECT_TRUE(ran.isEmpty());
    rig.clock->advance(1s);
    // The newer install replaces the older one; 2.0 never runs.
    EXPECT_EQ(ran, QStringList{QStringLiteral("2.1")});
}

// With an install already handed over, the user's choice runs it at once instead of waiting for a
// free minute.
TEST(Updater, InstallNowRunsThePendingInstallOnceAndStopsThePoll)
{
    Rig rig;
    CapturedLog log;
    rig.start();
    int installs = 0;
    rig.updater->updateReady(QStringLiteral("2.0"), [&] {
        // The stored install is gone before it runs.
        EXPECT_FALSE(rig.updater->pendingInstall());
        ++installs;
    });
    rig.updater->installFromUserCheck();
    EXPECT_EQ(installs, 1);
    // Five poll intervals, enough to show a poll that was not stopped.
    rig.clock->advance(5min);
    EXPECT_EQ(installs, 1);
    log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.install_now")).size(), 1u);

    // finishPending alone stops a waiting install.
    rig.updater->updateReady(QStringLiteral("2.1"), [&] { ++installs; });
    rig.updater->finishPending();
    rig.clock->advance(5min);
    EXPECT_EQ(installs, 1);
}

// Goes through the user's own check: checking, up to date, found, dismissed, then found again and
// installed.
TEST(Updater, CheckForUpdatesDrivesTheWindowsState)
{
    using Phase = Updater::UserCheck::Phase;
    Rig rig;
    rig.engine->answers = {none(), found("2.0", 2)};
    rig.engine->hold = true;
    rig.start();
    rig.updater->checkForUpdates();
    // Read without draining events first: the phase changes within the call itself, so the window
    // can show it immediately.
    EXPECT_EQ(rig.updater->userCheck().phase, Phase::checking);
    rig.engine->hold = false;
    rig.engine->release.fire();
    rig.settle();
    EXPECT_EQ(rig.updater->userCheck().phase, Phase::upToDate);

    // No time has passed since the last check, and yet this one reaches the engine: the user's
    // checks are not debounced as probes are.
    rig.updater->checkForUpdates();
    rig.settle();
    EXPECT_EQ(rig.updater->userCheck(),
              (Updater::UserCheck{Phase::available, QStringLiteral("2.0"), QStringLiteral("Notes of 2.0"), {}}));
    // Found by the user: nothing is downloaded until they choose to install.
    EXPECT_EQ(rig.engine->prepares, 0);
    rig.updater->dismissUserCheck();
    EXPECT_EQ(rig.updater->userCheck().phase, Phase::none);

    // Dismissing cleared the found item, so it has to be found again before it can be installed;
    // the last scripted answer repeats.
    rig.updater->checkForUpdates();
    rig.settle();
    // No install is pending here, unlike in the test above, so this call prepares the update first
    // and then installs it. The clock doesn't move, so the install doesn't wait for a poll either.
    rig.updater->installFromUserCheck();
    rig.settle();
    EXPECT_EQ(rig.engine->prepares, 1);
    EXPECT_EQ(rig.engine->installs, 1);

}

TEST(Updater, ACopyThatDoesNotUpdateItselfSaysWhereItsUpdatesComeFrom)
{
    // Nothing failed: the window tells the case, never a failed check.
    using Phase = Updater::UserCheck::Phase;
    struct Case {
        const char *name;
        bool bundle;
        QString executable; // when not the bundle's
        AppMover::Location location;
        // A fragment of the message, so that the rest of the sentence can change without breaking
        // the test.
        QString says;
    };
    const Case cases[] = {
        {"the Debian package", false, QStringLiteral("/usr/bin/quorvanta"), AppMover::Location::installed,
         QStringLiteral("package manager")},
        {"removable media", true, {}, AppMover::Location::diskImage, QStringLiteral("moved off removable media")},
        {"a build tree", false, QStringLiteral("/home/ana/src/build/quorvanta"), AppMover::Location::elsewhere,
         QStringLiteral("the same way")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        const QString bundle = rig.makeBundle(QStringLiteral("media/Quorvanta"), "1.0");
        auto deps = rig.deps();
        const QString exe = c.bundle ? bundle + QStringLiteral("/bin/quorvanta") : c.executable;
        deps.executable = [exe] { return exe; };
        deps.locate = [c](const QString &) { return c.location; };
        TestUpdater updater(deps);
        updater.start();
        updater.checkForUpdates();
        EXPECT_EQ(updater.userCheck().phase, Phase::doesNotUpdate);
        // The explanation is carried in the error field although the phase isn't a failure. The
        // full text is printed when the fragment is missing.
        EXPECT_TRUE(updater.userCheck().error.contains(c.says)) << updater.userCheck().error.toStdString();
    }
}

} // namespace
