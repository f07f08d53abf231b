/*
 * Gives each test a fresh AppModel and a handle on everything around it. SetUp() prepares the
 * stores, deps() bundles them with the fakes, and make() or makeSignedIn() builds the model from
 * that bundle. The fakes are shared pointers, so a test steers them through the fixture's members
 * while the model runs. Work runs on the event loop, so a test starts something, waits with
 * settle() or spinUntil(), and then checks.
 */
#pragma once

// A model built with fakes: the fake Google server behind the real calendar
// client, a fake clock in Seoul, an in-memory keyring, a temporary support
// folder and settings file, and fakes of every neighbour.

#include "App/AppModel.h"

#include "Services/AI/PrepError.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Google/CalendarService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/NetworkWatcher.h"
#include "Support/UserDefaults.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeAppNeighbours.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/FakeSystemEvents.h"
#include "testkit/GoogleTestClients.h"
#include "testkit/MemorySecretStore.h"
#include "testkit/TempDir.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace AppTest {

using namespace QuorvantaTest;

inline const QString me = QStringLiteral("me@quorvanta.test");
// Request paths as the fake server sees them; a test passes one to google.holdNext() to keep that
// calendar's next answer back.
inline const QString primaryEvents = QStringLiteral("/calendar/v3/calendars/primary/events");
inline const QString teamID = QStringLiteral("team@group.calendar.google.com");
inline const QString teamEvents = QStringLiteral("/calendar/v3/calendars/team@group.calendar.google.com/events");

inline QTimeZone seoul()
{
    return QTimeZone("Asia/Seoul");
}

// Turns a Seoul wall time in 2026 into UTC: Seoul is nine hours ahead, so kst(3, 2, 9) is 2 March,
// 00:00 UTC.
inline QDateTime kst(int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), seoul()).toUTC();
}

// A timed event of the calendar API.
inline QJsonObject event(const QString &id, const QDateTime &start, int minutes = 30, const QJsonObject &extra = {})
{
    QJsonObject out{{"id", id},
                    {"status", "confirmed"},
                    {"summary", id},
                    {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODate)}}},
                    {"end", QJsonObject{{"dateTime", start.addSecs(minutes * 60).toUTC().toString(Qt::ISODate)}}}};
    // insert() replaces a key that is already there, so `extra` can override a default such as
    // "status" as well as add fields.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// An event the user answered with `response`, with the user as an attendee.
inline QJsonObject answered(const QString &id, const QDateTime &start, const QString &response)
{
    // The other attendee has accepted whatever `response` says, so code that reads the wrong entry
    // gives a different answer for a declined event.
    return event(id, start, 30,
                 {{"attendees", QJsonArray{QJsonObject{{"email", me}, {"self", true}, {"responseStatus", response}},
                                           QJsonObject{{"email", "kim@partner.test"}, {"responseStatus", "accepted"}}}}});
}

// Keeps list order and duplicates, so comparing the result checks both along with membership.
inline std::vector<QString> ids(const std::vector<Meeting> &meetings)
{
    std::vector<QString> out;
    for (const auto &m : meetings)
        out.push_back(m.eventID);
    return out;
}

class AppModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The caches belong to the class, not to an instance: without this, answers from an
        // earlier test in the same process could be served here.
        CalendarService::clearCaches();
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(*defaults);
        defaults->set(AppSettings::Key::calendarAllCalendars, false);
        // The address is fixed to `me` and does not follow a switch of account in the model,
        // unlike the lookup given to the prep notes below.
        directory = std::make_unique<PeopleDirectory>(
            dir.filePath("people.json"), []() -> QCoro::Task<bool> { co_return false; },
            [](Async::CancelToken) -> QCoro::Task<PeopleDirectory::Snapshot> { co_return PeopleDirectory::Snapshot{}; },
            [] { return std::optional<QString>(me); }, clock);
        searchIndex = std::make_shared<SearchIndex>(dir.filePath("search.sqlite"), clock);
        // The service is built before the model, so the lookup must cope with there being none; it
        // asks again at each call and thus follows an account switch.
        prepNotes = std::make_unique<PrepNoteService>(dir.filePath("prepnotes.json"), generator(),
                                                      [this] { return model ? model->googleEmail() : std::nullopt; },
                                                      clock, zone);
    }

    // The prep-note generator of the model's service: runs `makeNote` when set,
    // else fails as when no AI server is configured.
    PrepNoteService::Generator generator()
    {
        // Hands over to a static coroutine instead of being one: a coroutine lambda reads its
        // captures from the lambda object, which may be gone when it resumes, while parameters are
        // kept in the coroutine's own frame.
        return [this](Meeting meeting, std::optional<QString> readerNotes, Async::Context context) {
            return generate(this, std::move(meeting), std::move(readerNotes), std::move(context));
        };
    }
    static QCoro::Task<PrepNote> generate(AppModelTest *test, Meeting meeting, std::optional<QString> readerNotes,
                                          Async::Context context)
    {
        // The exception is kept in the task and reaches whoever awaits it. `makeNote` is looked at
        // on each call, so a test may set it after make().
        if (!test->makeNote)
            throw PrepError::missingAPIKey();
        co_return co_await test->makeNote(std::move(meeting), std::move(readerNotes), std::move(context));
    }

    void TearDown() override
    {
        // Held answers go out first, as a refresh waiting for one could not end. The model is
        // destroyed before the wait for file writes, so it cannot queue another one afterwards,
        // and the index closes once its user is gone. The check for a model is needed because a
        // test may have reset it already.
        google.release();
        if (model)
            spinUntil([this] { return !model->isRefreshing(); }, std::chrono::seconds(5));
        drainEvents();
        model.reset();
        AppModel::waitForFileWrites();
        searchIndex->close();
    }

    // Virtual, and returned by value, so a derived fixture or a single test can replace an entry
    // before the model is built. `defaults`, `directory` and `prepNotes` go in as raw pointers and
    // must outlive the model.
    virtual AppModel::Dependencies deps()
    {
        AppModel::Dependencies d;
        d.clock = clock;
        // Reads `zone` at each call, so a test can move the user to another time zone while the
        // model runs.
        d.timeZone = [this] { return zone; };
        d.defaults = defaults.get();
        d.keychain = Keychain(keychain);
        d.supportDirectory = dir.path();
        d.google = account;
        // Builds a new service for each fetch with the zone of that moment; the address stays `me`
        // even after a switch to another account.
        d.calendar = [this](QDateTime from, QDateTime to, bool all, Async::CancelToken token) {
            return CalendarService(google.calendarBase(), GoogleAPI::Client(tokens.provider(), apiClock),
                                   [] { return std::optional<QString>(me); }, zone)
                .fetch(std::move(from), std::move(to), all, Async::Context(std::move(token)));
        };
        d.directory = directory.get();
        d.alerts = alerts;
        d.searchIndex = searchIndex;
        d.prepNotes = prepNotes.get();
        d.slack = slack;
        d.ai = ai;
        d.errorReporting = reporting;
        d.updater = updater;
        d.loginItem = loginItem;
        d.appLocation = location;
        d.timers = timers;
        d.wake = wake;
        d.dayChange = dayChange;
        d.clockChange = clockChange;
        d.timeZoneChange = zoneChange;
        // No geocoding leaves the machine: tests of travel warnings bring their own.
        d.travelBuilder = [](std::vector<Meeting>) -> QCoro::Task<std::map<QString, TravelWarning>> { return noTravel(); };
        // Each call makes a new watcher, but over the same `networkLine`, which remains the test's
        // handle on the connection.
        d.network = std::make_shared<NetworkWatcher>(std::make_unique<FakeNetworkPathSource>(networkLine),
                                                     [](qint64) {}, [] { return qint64(0); });
        return d;
    }

    static QCoro::Task<std::map<QString, TravelWarning>> noTravel() { co_return std::map<QString, TravelWarning>(); }

    // A second call builds the new model before the old one is destroyed, and references to the
    // old one then dangle.
    AppModel &make()
    {
        model = std::make_unique<AppModel>(deps());
        return *model;
    }

    // Tells only the model. The fake `account` keeps its own signed-in state, which a test sets
    // itself where it matters. No scopes are published.
    AppModel &makeSignedIn(const QString &email = me)
    {
        make();
        model->publishGoogleAccount(true, email, {});
        return *model;
    }

    // Waits for the refresh (and any re-run it queued) to end.
    void settle()
    {
        // Draining first lets a refresh that is only queued begin; otherwise the wait could end
        // before it started. A failed ASSERT leaves only this helper, and the test goes on, marked
        // as failed.
        drainEvents();
        ASSERT_TRUE(spinUntil([this] { return !model->isRefreshing(); }));
        drainEvents();
    }

    QString schedulePath() const { return dir.filePath("schedule.json"); }

    FakeGoogleServer google;
    TokenScript tokens;
    std::shared_ptr<RecordingClock> apiClock = std::make_shared<RecordingClock>();
    // 10:00 in Seoul on 2 March, so kst(3, 2, 11) is still to come today and kst(3, 3, 11) is
    // tomorrow.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kst(3, 2, 10));
    QTimeZone zone = seoul();
    TempDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    std::unique_ptr<PeopleDirectory> directory;
    std::shared_ptr<FakeGoogleAccount> account = std::make_shared<FakeGoogleAccount>();
    std::shared_ptr<FakeAlertCoordinator> alerts = std::make_shared<FakeAlertCoordinator>();
    std::shared_ptr<SearchIndex> searchIndex;
    PrepNoteService::Generator makeNote;
    std::unique_ptr<PrepNoteService> prepNotes;
    std::shared_ptr<FakeSlack> slack = std::make_shared<FakeSlack>();
    std::shared_ptr<FakeAISessions> ai = std::make_shared<FakeAISessions>();
    std::shared_ptr<FakeErrorReporting> reporting = std::make_shared<FakeErrorReporting>();
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeAppLocation> location = std::make_shared<FakeAppLocation>();
    std::shared_ptr<FakeRepeatingTimers> timers = std::make_shared<FakeRepeatingTimers>();
    std::shared_ptr<FakeSleepWakeSource> wake = std::make_shared<FakeSleepWakeSource>();
    std::shared_ptr<FakeDayChangeSource> dayChange = std::make_shared<FakeDayChangeSource>();
    std::shared_ptr<FakeClockChangeSource> clockChange = std::make_shared<FakeClockChangeSource>();
    std::shared_ptr<FakeTimeZoneChangeSource> zoneChange = std::make_shared<FakeTimeZoneChangeSource>();
    std::shared_ptr<FakeNetworkPathSource::Line> networkLine = std::make_shared<FakeNetworkPathSource::Line>();
    CapturedLog log;
    // Declared last and so destroyed first, while the objects it holds raw pointers to are still
    // there.
    std::unique_ptr<AppModel> model;
};

} // namespace AppTest
