/*
 * Drives CalendarService against a fake Google server and checks the requests it sends, the
 * meetings it gives back and how failures surface. The Calendar struct joins server, tokens, a
 * settable clock and a service working in Seoul time. The service's caches are static, shared by
 * all its instances, so the struct empties them on construction and a test must build it before
 * its first call. A typical test queues data or a failure on the server, runs the call with await,
 * then compares result and recorded requests. The two reset tests use Async::start instead, to
 * clear caches while a load is in flight.
 */
#include "Services/Google/CalendarService.h"

#include "Services/Google/GoogleAPIError.h"
#include "Support/URLError.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/GoogleTestClients.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using QuorvantaTest::await;
using QuorvantaTest::FakeGoogleServer;
using QuorvantaTest::FakeHttpServer;

namespace {

// Seoul is nine hours ahead of UTC with no clock changes in 2026, so the UTC times expected in the
// Seoul tests are the local ones minus nine hours.
const QTimeZone seoul("Asia/Seoul");
const QString team = QStringLiteral("team@group.calendar.google.com");
const QString holidays = QStringLiteral("holidays@group.v.calendar.google.com");
const QString eventsPrefix = QStringLiteral("/calendar/v3/calendars/");
const QString listPath = QStringLiteral("/calendar/v3/users/me/calendarList");

// Takes Seoul wall time in 2026 and returns the instant in UTC: kst(3, 2, 10) is
// 2026-03-02T01:00:00Z, the start seen in the id weekly1_20260302T010000Z.
QDateTime kst(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), seoul).toUTC();
}

// Members are initialised in the order they are declared, and the service's initialiser reads
// google, tokens and clock, so service has to stay last.
struct Calendar {
    FakeGoogleServer google;
    QuorvantaTest::TokenScript tokens;
    std::shared_ptr<QuorvantaTest::RecordingClock> clock = std::make_shared<QuorvantaTest::RecordingClock>();
    CalendarService service{google.calendarBase(), GoogleAPI::Client(tokens.provider(), clock),
                            [] { return std::optional<QString>("me@quorvanta.test"); }, seoul};

    Calendar()
    {
        // Without this, a list or history loaded by an earlier test in the same process could
        // answer the calls of this one, and the request counts would come out too low.
        CalendarService::clearCaches();
        google.loadCalendarFixtures();
    }
    QList<FakeHttpServer::Request> eventRequests(const QString &calendarID) const
    {
        return google.requests(eventsPrefix + calendarID + "/events");
    }
};

// Depends on seoul above, which is initialised first because both are in the same source file. The
// range runs to 01:30 on the next day, so it is not a whole number of days.
const QDateTime dayFrom = kst(3, 2, 0);
const QDateTime dayTo = kst(3, 3, 1, 30);

std::vector<QString> titles(const std::vector<Meeting> &meetings)
{
    std::vector<QString> out;
    for (const auto &m : meetings)
        out.push_back(m.title);
    return out;
}

// The id doubles as the summary, so events with different ids also have different titles. There is
// no iCalUID, which leaves the event id as the key for removing duplicates.
QJsonObject simpleEvent(const QString &id, const QDateTime &start, int minutes = 30)
{
    return QJsonObject{{"id", id},
                       {"status", "confirmed"},
                       {"summary", id},
                       {"start", QJsonObject{{"dateTime", start.toString(Qt::ISODate)}}},
                       {"end", QJsonObject{{"dateTime", start.addSecs(minutes * 60).toString(Qt::ISODate)}}}};
}

// Builds a 30-minute meeting without going through JSON. The id joins calendar and event as
// "calendar|event", which is what the deduplication cases compare to tell which copy was kept.
Meeting meetingOf(const QString &calendarID, const QString &eventID, const QDateTime &start,
                  std::optional<QString> iCalUID = std::nullopt, const QString &title = "T")
{
    Meeting m;
    m.id = calendarID + "|" + eventID;
    m.eventID = eventID;
    m.calendarID = calendarID;
    m.iCalUID = iCalUID;
    m.title = title;
    m.start = start;
    m.end = start.addSecs(1800);
    return m;
}

} // namespace

TEST(CalendarService, FetchesEveryVisibleCalendarDeduplicatedAndOrdered)
{
    Calendar c;
    // The last argument decides whether the other calendars are read as well: true goes through
    // the calendar list, false reads the primary calendar alone.
    const CalendarFetch fetched = await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(titles(fetched.meetings), (std::vector<QString>{"삼일절 대체공휴일", "Standup", "Weekly sync", "Lunch with Sato",
                                                              "분기 계획 회의", "Late call"}));
    // The shared event is kept once, as the primary calendar's copy.
    EXPECT_EQ(fetched.meetings[4].calendarID, "primary");
    EXPECT_TRUE(fetched.failedCalendars.isEmpty());
    EXPECT_FALSE(fetched.listFailed);
    // With no failure of either kind there is no notice. The failure test below shows that a
    // failed list or a single failed calendar is enough to produce one.
    EXPECT_EQ(fetched.staleNotice(), std::nullopt);

    const auto list = c.google.requests(listPath);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].query, "minAccessRole=reader&maxResults=250");
    // Hidden, free/busy-only and unselected calendars are not read.
    EXPECT_EQ(c.google.count(eventsPrefix), 3);
    ASSERT_EQ(c.eventRequests("primary").size(), 1);
    EXPECT_EQ(c.eventRequests("primary")[0].query,
              "timeMin=2026-03-01T15%3A00%3A00Z&timeMax=2026-03-02T16%3A30%3A00Z&singleEvents=true&orderBy=startTime&"
              "maxResults=250");
    EXPECT_EQ(c.eventRequests(team).size(), 1);
    EXPECT_EQ(c.eventRequests(holidays).size(), 1);
    for (const auto &request : c.google.http().requests())
        EXPECT_TRUE(request.header("Authorization").startsWith("Bearer token-")) << request.path.toStdString();
}

TEST(CalendarService, CalendarListIsReusedForAnHour)
{
    Calendar c;
    await(c.service.fetch(dayFrom, dayTo, true));
    // The list was read at T. At T+3599 s it is still reused, at T+3600 s it is read again. The
    // use in between does not extend its life, otherwise the third fetch would not have reloaded
    // it.
    c.clock->current = c.clock->current.addSecs(3599);
    await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(c.google.count(listPath), 1);
    c.clock->current = c.clock->current.addSecs(1);
    await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(c.google.count(listPath), 2);
    CalendarService::invalidateCalendarList();
    await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(c.google.count(listPath), 3);

    // Only the primary calendar: the list is neither read nor written.
    CalendarService::invalidateCalendarList();
    // The cache is empty at this point, so a read of the list would raise the count to 4. That the
    // next full fetch does read it shows that this call stored nothing either.
    const auto primaryOnly = await(c.service.fetch(dayFrom, dayTo, false));
    EXPECT_EQ(c.google.count(listPath), 3);
    for (const auto &m : primaryOnly.meetings)
        EXPECT_EQ(m.calendarID, "primary");

    // An empty list (or one with nothing that passes) falls back to "primary" and is cached.
    c.google.setCalendarList(QJsonArray{QJsonObject{{"id", "x@group.calendar.google.com"}, {"hidden", true}}});
    const auto fallback = await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(c.google.count(listPath), 4);
    EXPECT_FALSE(fallback.meetings.empty());
    await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(c.google.count(listPath), 4);
}

TEST(CalendarService, ListFilter)
{
    Calendar c;
    // Two of the five pass. The first has no "selected" flag but counts because it is primary, and
    // its events are asked for under the name "primary", not its own id. The second has no
    // accessRole, which does not exclude it. Hidden wins over selected, and free/busy access is
    // not enough.
    c.google.setCalendarList(QJsonArray{
        QJsonObject{{"id", "me@x.test"}, {"primary", true}},
        QJsonObject{{"id", "noRole@x.test"}, {"selected", true}},
        QJsonObject{{"id", "hiddenSelected@x.test"}, {"selected", true}, {"hidden", true}},
        QJsonObject{{"id", "freeBusy@x.test"}, {"selected", true}, {"accessRole", "freeBusyReader"}},
        QJsonObject{{"id", "notSelected@x.test"}, {"selected", false}},
    });
    c.google.setEvents("noRole@x.test", {});
    await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(c.google.count(eventsPrefix), 2);
    EXPECT_EQ(c.eventRequests("primary").size(), 1);
    EXPECT_EQ(c.eventRequests("noRole@x.test").size(), 1);
}

TEST(CalendarService, FailuresOfTheListAndOfOneCalendar)
{
    Calendar c;
    QuorvantaTest::CapturedLog log;
    // When the list cannot be read, the fetch goes on with the primary calendar alone, hence the
    // single events request. The failure is reported through listFailed and leaves failedCalendars
    // empty.
    c.google.failNext(listPath, 1, 404, "Not found");
    const auto listFailed = await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_TRUE(listFailed.listFailed);
    EXPECT_TRUE(listFailed.failedCalendars.isEmpty());
    EXPECT_TRUE(listFailed.staleNotice());
    EXPECT_EQ(c.google.count(eventsPrefix), 1);

    // Reaching the team calendar takes a list, so this fetch also shows that the failed read
    // before it was not cached as an answer.
    c.google.failNext(eventsPrefix + team, 1, 403, "Forbidden", "forbidden");
    const auto oneFailed = await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(oneFailed.failedCalendars, QSet<QString>{team});
    EXPECT_TRUE(oneFailed.staleNotice());
    // The event shared with the team calendar is still present through the primary calendar's
    // copy, so of the six titles only one is lost.
    EXPECT_EQ(titles(oneFailed.meetings).size(), 5u); // everything but the standup

    const auto entries = log.flushed();
    int listWarnings = 0, calendarWarnings = 0;
    for (const auto &e : entries) {
        if (e.event == "calendar_list.failed" && e.level == Log::Level::warning)
            ++listWarnings;
        if (e.event == "calendar.failed") {
            // The entry must carry a reference made from the calendar id, and the id itself must
            // not appear anywhere in the serialised entry.
            ++calendarWarnings;
            EXPECT_EQ(e.level, Log::Level::warning);
            EXPECT_EQ(e.fields->value("calendar"), Log::ref(team));
            EXPECT_EQ(e.fields->value("http.status"), "403");
            EXPECT_FALSE(QString::fromUtf8(e.toJSON()).contains(team));
        }
    }
    EXPECT_EQ(listWarnings, 1);
    EXPECT_EQ(calendarWarnings, 1);
}

TEST(CalendarService, PagingAndItsLimits)
{
    Calendar c;
    QJsonArray many;
    // Starts are 10 seconds apart from 08:00, so the last of the 1,300 is at 11:36:30, inside the
    // range. Ids and starts all differ, so removing duplicates cannot lower the count being
    // tested.
    for (int i = 0; i < 1300; ++i)
        many.append(simpleEvent(QStringLiteral("e%1").arg(i, 4, 10, QChar('0')), kst(3, 2, 8).addSecs(i * 10)));
    c.google.setEvents("primary", many);
    // Five pages of 250 and a token left over: the first 1,250 events, no error.
    const auto capped = await(c.service.fetch(dayFrom, dayTo, false));
    EXPECT_EQ(capped.meetings.size(), 1250u);
    const auto requests = c.eventRequests("primary");
    // The token of one page is sent with the request for the next: "p250" came with the first 250
    // events. After the fifth page the remaining 50 events are left unread.
    ASSERT_EQ(requests.size(), 5);
    EXPECT_FALSE(requests[0].params.contains("pageToken"));
    EXPECT_EQ(requests[1].param("pageToken"), "p250");

    // A third page that fails spoils the whole calendar.
    c.google.setCalendarList(QJsonArray{QJsonObject{{"id", "me"}, {"primary", true}}, QJsonObject{{"id", team}, {"selected", true}}});
    // The trailing 2 lets two matching requests through before the failure applies, so pages one
    // and two succeed and the 404 meets page three.
    c.google.failNext(eventsPrefix + "primary", 1,
                      FakeHttpServer::Response::json(FakeGoogleServer::errorEnvelope(404, "Gone", "notFound"), 404), 2);
    const auto failed = await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(failed.failedCalendars, QSet<QString>{"primary"});
    // The 500 events already read from the primary calendar are dropped. With its copy gone, the
    // shared event now comes from the team calendar, unlike in the first test.
    EXPECT_EQ(titles(failed.meetings), (std::vector<QString>{"Standup", "분기 계획 회의"}));
    EXPECT_EQ(failed.meetings[1].calendarID, team);
}

// Hands out a token except on the second call, which fails as if there were no network. The
// counter comes as a pointer that is copied into the coroutine's frame, so it stays usable after
// the calling lambda ends, provided the int itself is still alive.
QCoro::Task<QString> secondCallOffline(int *calls)
{
    if (++*calls == 2)
        throw URLError(URLError::notConnectedToInternet);
    co_return QStringLiteral("token");
}

TEST(CalendarService, EveryCalendarFailingThrowsTheOfflineErrorFirst)
{
    Calendar c;
    c.google.setCalendarList(QJsonArray{QJsonObject{{"id", "me"}, {"primary", true}}, QJsonObject{{"id", team}, {"selected", true}}});
    // The list is read first (call 1); then the primary calendar is refused and the team calendar is offline.
    int calls = 0;
    CalendarService service(c.google.calendarBase(),
                            GoogleAPI::Client([&calls](bool, Async::CancelToken) { return secondCallOffline(&calls); }, c.clock),
                            [] { return std::optional<QString>(); }, seoul);
    await(service.fetch(dayFrom, dayTo, true)); // caches the list
    // With the list cached, no token is spent on it. Call 1 now belongs to the primary calendar,
    // which gets a token and then a 403, and call 2 to the team calendar, which goes offline.
    // Without the reset neither call would be number 2.
    calls = 0;
    c.google.failNext(eventsPrefix + "primary", 1, 403, "Refused");
    try {
        await(service.fetch(dayFrom, dayTo, true));
        ADD_FAILURE() << "no error";
    } catch (const URLError &error) {
        // The 403 came first, yet the offline error is the one thrown. As long as one calendar
        // succeeds, a fetch returns and lists the failures; it throws when none does.
        EXPECT_TRUE(Log::isNoNetwork(error)) << error.urlCode();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "wrong error " << error.what();
    }

    // A primary-only fetch has a single calendar, so its failure is the failure of all. With no
    // offline error to prefer, the API error itself is thrown.
    c.google.failNext(eventsPrefix + "primary", 1, 403, "Refused");
    EXPECT_THROW(await(c.service.fetch(dayFrom, dayTo, false)), GoogleAPIError);
}

TEST(CalendarService, DeduplicateAndOrder)
{
    const QDateTime t = kst(3, 2, 10);
    struct Case {
        const char *name;
        std::vector<Meeting> input;
        std::vector<QString> expectedIDs;
    };
    // Copies are the same meeting when iCalUID (or the event id if there is none) and the start in
    // whole seconds agree: t and t+400 ms match, t and t+7 days do not. Among copies "primary"
    // wins, then the smallest calendar id, whatever the input order.
    const Case cases[] = {
        {"primary copy wins whichever came first",
         {meetingOf("b@x", "1", t, "u1"), meetingOf("primary", "2", t, "u1"), meetingOf("a@x", "3", t, "u1")},
         {"primary|2"}},
        {"smallest calendar id among shared copies", {meetingOf("b@x", "1", t, "u1"), meetingOf("a@x", "2", t, "u1")}, {"a@x|2"}},
        {"instances of a series at other starts stay",
         {meetingOf("primary", "1", t, "s"), meetingOf("primary", "2", t.addDays(7), "s")},
         {"primary|1", "primary|2"}},
        {"event id forms the key without iCalUID", {meetingOf("b@x", "e", t), meetingOf("a@x", "e", t)}, {"a@x|e"}},
        {"fraction of a second ignored", {meetingOf("b@x", "1", t, "u"), meetingOf("a@x", "2", t.addMSecs(400), "u")}, {"a@x|2"}},
    };
    for (const auto &c : cases) {
        std::vector<QString> ids;
        for (const auto &m : CalendarService::deduplicate(c.input))
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.expectedIDs) << c.name;
    }

    // Order is by start, then by title: "3" starts a minute earlier and leads in spite of its
    // title "z". "2" and "4" tie on both and keep 2 before 4, and "1" with title "b" comes last.
    std::vector<Meeting> unordered{meetingOf("c", "1", t, std::nullopt, "b"), meetingOf("c", "2", t, std::nullopt, "a"),
                                   meetingOf("c", "3", t.addSecs(-60), std::nullopt, "z"),
                                   meetingOf("c", "4", t, std::nullopt, "a")};
    CalendarService::sortMeetings(unordered);
    std::vector<QString> ids;
    for (const auto &m : unordered)
        ids.push_back(m.eventID);
    EXPECT_EQ(ids, (std::vector<QString>{"3", "2", "4", "1"}));
}

TEST(CalendarService, MergedKeepsEarlierMeetingsOfFailedCalendars)
{
    const QDateTime from = kst(3, 2, 0), to = kst(3, 3, 0);
    CalendarFetch fetched;
    fetched.meetings = {meetingOf("primary", "new", kst(3, 2, 9))};
    fetched.failedCalendars = {"team"};
    // All three last 30 minutes. This one runs from 23:50 to 00:20 and overlaps the range, so it
    // is kept. The next ends exactly at from and the third starts exactly at to; touching an edge
    // is not overlap, so both are dropped.
    Meeting overlapping = meetingOf("team", "overlap", from.addSecs(-600));
    Meeting endsAtFrom = meetingOf("team", "endsAtFrom", from.addSecs(-1800));
    Meeting startsAtTo = meetingOf("team", "startsAtTo", to);
    // Its calendar did not fail, so the new fetch has the last word on it: a meeting absent from
    // the fetch is gone and must not be brought back from the earlier list.
    Meeting fine = meetingOf("other", "fine", kst(3, 2, 11));
    const auto merged = fetched.merged({overlapping, endsAtFrom, startsAtTo, fine}, from, to);
    std::vector<QString> ids;
    for (const auto &m : merged)
        ids.push_back(m.eventID);
    EXPECT_EQ(ids, (std::vector<QString>{"overlap", "new"}));

    CalendarFetch listFailed;
    // A failed list means that just the primary calendar was read. Earlier meetings of other
    // calendars are kept although failedCalendars is empty, while the primary's earlier ones give
    // way to what was fetched.
    listFailed.listFailed = true;
    const auto kept = listFailed.merged({meetingOf("primary", "p", kst(3, 2, 9)), fine}, from, to);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].eventID, "fine");
}

TEST(CalendarService, HistoryCountsMeetingsWithThePerson)
{
    Calendar c;
    const QDateTime before = kst(3, 2, 10);
    const auto answer = await(c.service.history("Dana@Partner.test", before, std::nullopt, 365));
    ASSERT_TRUE(answer);
    // Counted: Jan 20 and the weekly meetings of Feb 9 and 23. Not: the cancelled instance, the
    // declined and the all-day event, the instance that starts exactly at `before`, later ones.
    EXPECT_EQ(answer->count, 3);
    ASSERT_TRUE(answer->last);
    EXPECT_EQ(answer->last->eventID, "weekly1_20260223T010000Z");

    const auto requests = c.google.requests(eventsPrefix + "primary/events");
    ASSERT_EQ(requests.size(), 1);
    // The address is lowered before it is sent. The window is made of whole local days: it ends
    // where the day after `before` begins, and starts 365 days before the start of the day of
    // `before`, giving 2025-03-02 00:00 to 2026-03-03 00:00 in Seoul.
    EXPECT_EQ(requests[0].param("q"), "dana@partner.test");
    EXPECT_EQ(requests[0].param("timeMin"), "2025-03-01T15:00:00Z");
    EXPECT_EQ(requests[0].param("timeMax"), "2026-03-02T15:00:00Z");
    EXPECT_TRUE(requests[0].param("fields").startsWith("nextPageToken,items(id,status"));

    // Same person, same day: answered from the loaded list with its own filter.
    const auto excluding = await(c.service.history("dana@partner.test", kst(3, 2, 18), QString("weekly1_20260223T010000Z"), 365));
    ASSERT_TRUE(excluding);
    EXPECT_EQ(excluding->count, 3); // Mar 2 10:00 now counts, Feb 23 is excluded
    EXPECT_EQ(excluding->last->eventID, "weekly1_20260302T010000Z");
    EXPECT_EQ(c.google.count(eventsPrefix), 1);

    const auto nobody = await(c.service.history("nobody@x.test", before, std::nullopt, 365));
    // No shared meeting is still an answer, with a count of 0 and no last meeting. An absent
    // answer is kept for a load that failed.
    ASSERT_TRUE(nobody);
    EXPECT_EQ(nobody->count, 0);
    EXPECT_FALSE(nobody->last);
}

TEST(CalendarService, HistoryFailureIsLoggedAndAbsent)
{
    Calendar c;
    QuorvantaTest::CapturedLog log;
    c.google.failNext(eventsPrefix, 1, 400, "Bad");
    // The failure does not reach the caller as an exception; it gets an empty optional, and the
    // log entry carries the HTTP status.
    EXPECT_EQ(await(c.service.history("dana@partner.test", kst(3, 2, 10), std::nullopt, 365)), std::nullopt);
    bool logged = false;
    for (const auto &e : log.flushed())
        logged = logged || (e.event == "calendar_history.failed" && e.cat == Log::Category::people &&
                            e.fields->value("http.status") == "400");
    EXPECT_TRUE(logged);
    // Not cached: the next call loads again.
    EXPECT_TRUE(await(c.service.history("dana@partner.test", kst(3, 2, 10), std::nullopt, 365)));
    EXPECT_EQ(c.google.count(eventsPrefix), 2);
}

TEST(CalendarService, PreviousOccurrence)
{
    Calendar c;
    const auto today = await(c.service.fetch(dayFrom, dayTo, false));
    const auto weekly = std::find_if(today.meetings.begin(), today.meetings.end(),
                                     [](const Meeting &m) { return m.recurringEventID.has_value(); });
    ASSERT_NE(weekly, today.meetings.end());
    // The fetch above has recorded requests of its own. Dropping them lets the later total of 1
    // stand for the lookups alone.
    c.google.http().clearRequests();

    const auto previous = await(c.service.previousOccurrence(*weekly, 45));
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->eventID, "weekly1_20260223T010000Z");
    const auto requests = c.google.requests(eventsPrefix + "primary/events/weekly1/instances");
    ASSERT_EQ(requests.size(), 1);
    // The meeting starts at 01:00Z on 2 March. The window opens 45 days earlier, on 16 January,
    // and closes one minute before the start, which keeps the meeting from being found as its own
    // predecessor.
    EXPECT_EQ(requests[0].param("timeMin"), "2026-01-16T01:00:00Z");
    EXPECT_EQ(requests[0].param("timeMax"), "2026-03-02T00:59:00Z");
    EXPECT_EQ(requests[0].param("maxResults"), "50");

    // Without a recurring event id there is no series to look in, so the answer is empty and no
    // request is sent: the total stays at 1.
    Meeting single = *weekly;
    single.recurringEventID.reset();
    EXPECT_EQ(await(c.service.previousOccurrence(single, 45)), std::nullopt);
    EXPECT_EQ(c.google.http().requests().size(), 1);

    c.google.failNext(eventsPrefix, 1, 404, "Gone");
    EXPECT_EQ(await(c.service.previousOccurrence(*weekly, 45)), std::nullopt);
}

TEST(CalendarService, ClearCachesDuringAHistoryLoad)
{
    Calendar c;
    QuorvantaTest::CapturedLog log;
    FakeHttpServer::Response slow = FakeHttpServer::Response::json(R"({"items":[]})");
    // The delay holds the load open long enough for the caches to be cleared before the response
    // arrives.
    slow.delayMs = 300;
    c.google.failNext(eventsPrefix, 1, slow);
    bool done = false;
    // Starts out filled, so that the empty value expected below can only have come from the
    // callback.
    std::optional<CalendarService::HistoryAnswer> answer{CalendarService::HistoryAnswer{}};
    Async::start<std::optional<CalendarService::HistoryAnswer>>(
        c.service.history("dana@partner.test", kst(3, 2, 10), std::nullopt, 365), [&](auto r) {
            answer = r.get();
            done = true;
        });
    // Clearing before the request has reached the server would test a load that had not begun.
    // Both waits must finish inside the test, as the callback writes to its local variables.
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return c.google.count(eventsPrefix) == 1; }));
    CalendarService::clearCaches();
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return done; }));
    // The server's reply was a valid, empty list, which would normally count as 0 meetings. Since
    // the caches were cleared during the load, the result is discarded and logged as a failure.
    EXPECT_EQ(answer, std::nullopt);
    bool logged = false;
    for (const auto &e : log.flushed())
        logged = logged || e.event == "calendar_history.failed";
    EXPECT_TRUE(logged);

    // A later call loads again.
    const auto again = await(c.service.history("dana@partner.test", kst(3, 2, 10), std::nullopt, 365));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->count, 3);
    EXPECT_EQ(c.google.count(eventsPrefix), 2);
}

TEST(CalendarService, HistoryWindowEndsAtTheFirstInstantOfADayStartingInAGap)
{
    // In Santiago the clocks go from 00:00 to 01:00 on 2024-09-08: the day
    // starts at 01:00 (-03:00), and a meeting late on the 7th is inside the window.
    Calendar c;
    const QTimeZone santiago("America/Santiago");
    CalendarService service{c.google.calendarBase(), GoogleAPI::Client(c.tokens.provider(), c.clock),
                            [] { return std::optional<QString>("me@quorvanta.test"); }, santiago};
    // Still 7 September, half an hour before the clock change. Adding a day and taking midnight
    // would name a time that does not exist on the 8th; the first instant of that day is 01:00 at
    // -03:00, which is 04:00Z.
    const QDateTime before = QDateTime(QDate(2024, 9, 7), QTime(23, 30), santiago);
    ASSERT_TRUE(await(service.history("dana@partner.test", before, std::nullopt, 30)));
    const auto requests = c.google.requests(eventsPrefix + "primary/events");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].param("timeMax"), "2024-09-08T04:00:00Z");
    EXPECT_EQ(requests[0].param("timeMin"), "2024-08-08T04:00:00Z");
}

TEST(CalendarService, AResetDuringACalendarListLoadStoresNothing)
{
    Calendar c;
    FakeHttpServer::Response slow = FakeHttpServer::Response::json(
        R"({"items":[{"id":"old@group.calendar.google.com","selected":true,"accessRole":"reader"}]})");
    slow.delayMs = 300;
    c.google.failNext(listPath, 1, slow);
    bool done = false;
    // The callback ignores the outcome, because what matters here is what the fetch leaves behind
    // in the cache.
    Async::start<CalendarFetch>(c.service.fetch(dayFrom, dayTo, true), [&](auto) { done = true; });
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return c.google.count(listPath) == 1; }));
    CalendarService::clearCaches();
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return done; }));
    // The condition is never met, so this just keeps the event loop running for 400 ms and gives
    // late work of the old fetch time to do harm before the checks.
    QuorvantaTest::spinUntil([] { return false; }, std::chrono::milliseconds(400));

    // The next account reads its own list; nothing of the old one was kept.
    await(c.service.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(c.google.count(listPath), 2);
    // Covers both fetches: the interrupted one did not go on to read the calendar named in its
    // list, and the second did not find that list in the cache.
    EXPECT_TRUE(c.eventRequests("old@group.calendar.google.com").isEmpty());

    // A list read for one account never answers for another.
    CalendarService other{c.google.calendarBase(), GoogleAPI::Client(c.tokens.provider(), c.clock),
                          [] { return std::optional<QString>("other@quorvanta.test"); }, seoul};
    // The list of the first account is fresh at this moment, so the third read is due to the
    // different account address and not to age.
    await(other.fetch(dayFrom, dayTo, true));
    EXPECT_EQ(c.google.count(listPath), 3);
}
