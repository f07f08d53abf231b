/*
 * Reads Google Calendar through coroutines and turns the JSON answers into Meeting values. A fetch
 * settles which calendar ids to ask for, reads those calendars in parallel and page by page, then
 * removes copies and sorts. History keeps a person's meetings cached by day and filters them again
 * for the exact question, while the previous occurrence is one uncached request. Decoding, mapping
 * and sorting go to workers; the caches are touched only by the coroutines and the static reset
 * methods. The public instance methods copy the service into static coroutines, so a running task
 * does not depend on the caller's object.
 */
#include "Services/Google/CalendarService.h"
#include "Support/ServiceEndpoints.h"

#include "Models/EventMapper.h"
#include "Models/GCalCalendarList.h"
#include "Models/GCalEventList.h"
#include "Support/RequestCache.h"
#include "Support/SharedLoad.h"
#include "Support/AsyncWorker.h"
#include "Support/HTTP.h"
#include "Support/JSONReader.h"

#include <QHash>

#include <algorithm>

namespace {

// Google's alias for the account's main calendar. visibleCalendarIDs() puts it in place of that
// calendar's real id, so deduplicate() can recognise the preferred copy by comparing with this one
// string.
const QString primaryID = QStringLiteral("primary");

// The calendar ids last read from the calendar list, the account they were
// read for, and when that load finished. One list load at a time per account;
// clearCaches() starts a new generation, so a load that was running then
// stores nothing when it ends.
struct CalendarListCache {
    struct Entry {
        QStringList ids;
        QDateTime loadedAt;
        QString account;
    };
    std::optional<Entry> cached;
    Async::SharedLoad<QStringList> loads;
};

// Built on the first call and kept until the process ends, so references to it stay valid across
// suspensions. The optional inside can still be replaced or reset by other code while a coroutine
// waits.
CalendarListCache &calendarList()
{
    static CalendarListCache cache;
    return cache;
}

using CalendarHistoryCache = RequestCache<CalendarService::HistoryKey, std::vector<Meeting>>;

CalendarHistoryCache &calendarHistoryCache()
{
    static CalendarHistoryCache cache(300, 256);
    return cache;
}

// nextPageToken has to stay in this selection: without it the answer would name no further page
// and fetchHistory() would stop after the first. iCalUID is not asked for, as the history path
// does not call deduplicate().
const QString historyFields = QStringLiteral(
    "nextPageToken,items(id,status,summary,start,end,eventType,recurringEventId,organizer,"
    "attendees(email,displayName,responseStatus,self,resource,organizer))");
// No page token is requested here, because previousIn() reads a single page.
const QString instanceFields = QStringLiteral(
    "items(id,status,summary,iCalUID,eventType,start,end,recurringEventId,organizer(email,self),"
    "attendees(email,self,responseStatus))");

// Instances of a recurring event share one iCalUID, so the start is part of the key to keep them
// apart. The event id stands in when there is no iCalUID. Milliseconds are cut off: UID "abc"
// starting at 1700000000999 ms gives "abc@1700000000".
QString dedupKey(const Meeting &meeting)
{
    return meeting.iCalUID.value_or(meeting.eventID) + QLatin1Char('@') +
           QString::number(meeting.start.toMSecsSinceEpoch() / 1000);
}

// One events page read off the main thread: decoded and mapped to meetings
// (a pure function of the answer, the calendar and the zone), with the token
// of the page after it.
// (The meetings are shared, so that the page loop's copies of the page do not
// copy them, and the one taker moves them out.)
struct EventsPage {
    std::shared_ptr<std::vector<Meeting>> meetings = std::make_shared<std::vector<Meeting>>();
    std::optional<QString> nextPageToken;
};

// Events for which the mapper returns nothing are dropped, so a page can hold fewer meetings than
// the answer has items, or none, and still carry a token. An answer without items gives an empty
// vector, not a null pointer.
EventsPage mapEventsPage(const QByteArray &bytes, const QString &calendarID, const QTimeZone &zone)
{
    const GCalEventList answer = GCalEventList::fromJSON(JSONReader::parse(bytes));
    EventsPage page;
    page.nextPageToken = answer.nextPageToken;
    if (answer.items) {
        page.meetings->reserve(answer.items->size());
        for (const auto &event : *answer.items)
            if (auto meeting = EventMapper::meeting(event, calendarID, zone))
                page.meetings->push_back(std::move(*meeting));
    }
    return page;
}

// The parameters are taken by value because they live on in the coroutine's frame; references
// could dangle once the caller has moved on during the download.
QCoro::Task<EventsPage> eventsPage(GoogleAPI::Client api, QUrl url, QString calendarID, QTimeZone zone,
                                   Async::Context context)
{
    auto reading = api.body(std::move(url), context);
    const QByteArray bytes = co_await std::move(reading);
    // The captures are copies, so the worker reads nothing from this frame. QByteArray and QString
    // share their data, which makes the copies cheap.
    const auto map = [bytes, calendarID, zone] { return mapEventsPage(bytes, calendarID, zone); };
    auto mapping = Async::onWorker(map, context);
    co_return co_await std::move(mapping);
}

// The calendars' meetings put together in calendar order, de-duplicated and
// ordered, off the main thread (which only hands the vectors over).
QCoro::Task<std::vector<Meeting>> settled(std::vector<std::vector<Meeting>> perCalendar, Async::Context context)
{
    // A lambda that is not mutable sees its captures as const, so a captured vector could not be
    // moved from. Through the shared pointer the worker can still move the meetings out.
    auto shared = std::make_shared<std::vector<std::vector<Meeting>>>(std::move(perCalendar));
    // Good for one run only, since it empties the shared vectors as it goes.
    const auto work = [shared] {
        std::vector<Meeting> collected;
        // Sizes are added up first so that the insertions below need no reallocation: parts of 40,
        // 0 and 12 meetings reserve 52.
        size_t total = 0;
        for (const auto &part : *shared)
            total += part.size();
        collected.reserve(total);
        for (auto &part : *shared)
            collected.insert(collected.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        // Destroys the emptied meetings here on the worker instead of wherever the last pointer is
        // released.
        shared->clear();
        // Copies go before sorting because deduplicate() keeps first-seen order and the sort is
        // stable: meetings with equal start and title therefore stay in calendar order.
        std::vector<Meeting> meetings = CalendarService::deduplicate(std::move(collected));
        CalendarService::sortMeetings(meetings);
        return meetings;
    };
    auto running = Async::onWorker(work, context);
    co_return co_await std::move(running);
}

} // namespace

CalendarService::CalendarService(QString base, GoogleAPI::Client api, AccountSource account, QTimeZone zone)
    : m_base(std::move(base)), m_api(std::move(api)), m_account(std::move(account)), m_zone(std::move(zone))
{
}

CalendarService CalendarService::forSignedInUser()
{
    // The e-mail lookup is passed as a function, not as its result, so each fetch or history call
    // that needs the account asks for the current one.
    return CalendarService(ServiceEndpoints::resolve(ServiceEndpoints::Service::googleAPIs, defaultBase), GoogleAPI::Client::signedIn(), &GoogleAPI::signedInEmail);
}

// ---- Pure helpers ----

std::vector<Meeting> CalendarService::deduplicate(std::vector<Meeting> meetings)
{
    std::vector<Meeting> kept;
    // Maps a key to an index in `kept`. An index stays right when the vector grows, where a
    // pointer or reference to an element would not.
    QHash<QString, size_t> positions;
    for (auto &meeting : meetings) {
        // Made before the meeting is moved, as it reads the id and the start.
        const QString key = dedupKey(meeting);
        const auto found = positions.constFind(key);
        if (found == positions.cend()) {
            positions.insert(key, kept.size());
            kept.push_back(std::move(meeting));
            continue;
        }
        // A better copy overwrites this slot, so the result keeps the place of the first copy
        // seen.
        Meeting &current = kept[*found];
        // A primary copy is final; nothing later replaces it.
        if (current.calendarID == primaryID)
            continue;
        // Ids are compared by code point, which can differ from QString's own UTF-16 order for
        // characters outside the basic plane. Copies arriving from "b", "a", "primary", "0" leave
        // first b, then a, then primary, and "0" is ignored.
        if (meeting.calendarID == primaryID || meeting.calendarID.toUcs4() < current.calendarID.toUcs4())
            current = std::move(meeting);
    }
    return kept;
}

// Sorts small keys that remember their index, then moves each meeting once into its final place.
// Input 10:00 "B", 09:00 "A", 10:00 "A" gives the index order 1, 2, 0.
void CalendarService::sortMeetings(std::vector<Meeting> &meetings)
{
    // The keys are made once per meeting, not once per comparison.
    struct Keyed {
        qint64 start;
        // Composed and decomposed spellings of the same letter become equal here, so they do not
        // sort apart.
        QList<uint> title;
        size_t index;
    };
    std::vector<Keyed> keys;
    keys.reserve(meetings.size());
    for (size_t i = 0; i < meetings.size(); ++i)
        keys.push_back({meetings[i].start.toMSecsSinceEpoch(),
                        meetings[i].title.normalized(QString::NormalizationForm_C).toUcs4(), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.title < b.title;
    });
    // The indexes refer to the old order, so the meetings are moved into a second vector; moving
    // them within the same one would overwrite entries still to be read.
    std::vector<Meeting> sorted;
    sorted.reserve(meetings.size());
    for (const auto &key : keys)
        sorted.push_back(std::move(meetings[key.index]));
    meetings = std::move(sorted);
}

Log::Level CalendarService::failureLevel(const std::exception_ptr &error)
{
    return Log::isCancellation(error) ? Log::Level::debug : Log::Level::warning;
}

// Drops the stored ids only. Loads in progress and the history cache are left alone, unlike in
// clearCaches().
void CalendarService::invalidateCalendarList() { calendarList().cached.reset(); }

void CalendarService::clearCaches()
{
    invalidateCalendarList();
    calendarList().loads.reset();
    calendarHistoryCache().clear();
}

// ---- fetch ----

QCoro::Task<CalendarFetch> CalendarService::fetch(QDateTime from, QDateTime to, bool allCalendars,
                                                  Async::Context context) const
{
    // Passing *this by value copies the service into the coroutine's frame, so a call on a
    // temporary, such as forSignedInUser().fetch(...), keeps working after the temporary is gone.
    return fetchIn(*this, std::move(from), std::move(to), allCalendars, std::move(context));
}

// Chooses the ids, reads the calendars in parallel, reports the failures and settles what
// succeeded. Losing the calendar list narrows the result to the primary calendar instead of
// failing the fetch.
QCoro::Task<CalendarFetch> CalendarService::fetchIn(CalendarService self, QDateTime from, QDateTime to, bool allCalendars,
                                                    Async::Context context)
{
    QStringList requested{primaryID};
    bool listFailed = false;
    if (allCalendars) {
        // Lower-cased so that a change of letter case alone does not count as another account and
        // cause a reload.
        const QString account = self.m_account ? self.m_account().value_or(QString()).toLower() : QString();
        // A reference into the shared cache, used only before the first co_await. The ids are
        // copied into `requested`, because another task may replace the entry during a suspension.
        const auto &cached = calendarList().cached;
        const QDateTime now = self.m_api.clock()->now();
        // Both the account and the age must fit. A list loaded at 10:00:00 is used at 10:59:59
        // (3599 s) and read again at 11:00:00 (3600 s).
        if (cached && cached->account == account && cached->loadedAt.secsTo(now) < calendarListLifetimeSeconds) {
            requested = cached->ids;
        } else {
            // One list load per account at a time; a failure leaves the cache as it was.
            const std::shared_ptr<Async::Clock> clock = self.m_api.clock();
            // The load runs under the token that SharedLoad hands in, not under this caller's own,
            // since other callers may be waiting for the same list. The caller's token goes to
            // run() below.
            const Async::SharedLoad<QStringList>::Make make = [self, context](Async::CancelToken token) {
                return visibleCalendarIDs(self, Async::Context{token, context.op});
            };
            // Reads the clock when it is called, so the lifetime counts from the end of the load,
            // not from its start. The account is the one captured before the load, even if the
            // user has changed since.
            const Async::SharedLoad<QStringList>::Store store = [clock, account](const QStringList &ids) {
                calendarList().cached = CalendarListCache::Entry{ids, clock->now(), account};
            };
            try {
                auto listing = calendarList().loads.run(account, make, store, context.token);
                requested = co_await std::move(listing);
            } catch (...) {
                // `requested` still holds the primary calendar, as the assignment did not happen.
                // listFailed tells the caller that the result may be narrower than asked.
                const auto error = std::current_exception();
                listFailed = true;
                context.log(Log::Level::warning, Log::Category::calendar, QStringLiteral("calendar_list.failed"),
                            Log::message(error), Log::describe(error));
            }
        }
        // A list can be read successfully and still have no usable calendar; the primary one is
        // then read anyway.
        if (requested.isEmpty())
            requested = QStringList{primaryID};
    }

    // The position in this vector ties a result to its calendar: the failure handler below looks
    // the id up by index.
    std::vector<QString> inputs(requested.begin(), requested.end());
    const auto read = [self, from, to, context](const QString &id, size_t) {
        return events(self, id, from, to, context.child());
    };
    auto group = Async::forEachParallel(inputs, read);
    auto results = co_await std::move(group);

    // Only successful calendars add a vector, in the order requested, so `collected` may be
    // shorter than `inputs`.
    CalendarFetch fetched;
    fetched.listFailed = listFailed;
    std::vector<std::vector<Meeting>> collected;
    for (auto &result : results) {
        if (result.ok())
            collected.push_back(std::move(*result.value));
    }
    // One calendar's failure is logged and skipped; an offline failure is the
    // most useful one to report when every calendar failed.
    const std::function<void(size_t, const std::exception_ptr &)> failed = [&](size_t i, const std::exception_ptr &error) {
        fetched.failedCalendars.insert(inputs[i]);
        Log::Fields fields = Log::describe(error);
        // A calendar reference already given by the error is kept. Otherwise Log::ref of the id is
        // logged, not the id itself.
        if (!fields.contains(QStringLiteral("calendar")))
            fields.insert(QStringLiteral("calendar"), Log::ref(inputs[i]));
        context.log(failureLevel(error), Log::Category::calendar, QStringLiteral("calendar.failed"), std::nullopt, fields);
    };
    const std::function<bool(const std::exception_ptr &)> offline = [](const std::exception_ptr &error) {
        return Log::isNoNetwork(error);
    };
    // Must come before settling: it throws when every calendar failed, so an outage is not
    // mistaken for a day without meetings.
    Async::failOnlyIfAllFailed(results, failed, offline);

    auto settling = settled(std::move(collected), context);
    fetched.meetings = co_await std::move(settling);
    co_return fetched;
}

QCoro::Task<QStringList> CalendarService::visibleCalendarIDs(CalendarService self, Async::Context context)
{
    const QUrl url = HTTP::url(self.m_base + QStringLiteral("/users/me/calendarList"),
                               {{QStringLiteral("minAccessRole"), QStringLiteral("reader")},
                                {QStringLiteral("maxResults"), QStringLiteral("250")}});
    auto request = self.m_api.get<GCalCalendarList>(url, context);
    const GCalCalendarList list = co_await std::move(request);
    QStringList ids;
    for (const auto &entry : list.items.value_or(std::vector<GCalCalendarList::Entry>{})) {
        const bool primary = entry.primary.value_or(false);
        // The primary calendar counts as shown even when it is not ticked in the list; the others
        // need `selected`. An absent flag reads as false.
        const bool shown = entry.selected.value_or(false) || primary;
        // Hidden calendars are left out even if primary. With freeBusyReader access Google gives
        // only busy times, so there would be no meeting details to show.
        if (!shown || entry.hidden.value_or(false) || entry.accessRole == QLatin1String("freeBusyReader"))
            continue;
        // An entry "x" marked primary becomes "primary", while a selected "team" keeps its id.
        ids.append(primary ? primaryID : entry.id);
    }
    co_return ids;
}

// Reads one calendar's window page after page, up to 5 pages of 250 entries, thus at most 1250. An
// error on a later page fails the whole calendar; the pages already taken are not returned.
QCoro::Task<std::vector<Meeting>> CalendarService::events(CalendarService self, QString calendarID, QDateTime from,
                                                          QDateTime to, Async::Context context)
{
    std::vector<Meeting> meetings;
    const std::function<QCoro::Task<EventsPage>(std::optional<QString>)> page =
        [self, calendarID, from, to, context](std::optional<QString> pageToken) {
            // Each page repeats the same query and only adds the token, because a token belongs to
            // the query that produced it. singleEvents expands the series into instances, which
            // ordering by startTime requires.
            HTTP::Pairs pairs{{QStringLiteral("timeMin"), iso8601(from)},
                              {QStringLiteral("timeMax"), iso8601(to)},
                              {QStringLiteral("singleEvents"), QStringLiteral("true")},
                              {QStringLiteral("orderBy"), QStringLiteral("startTime")},
                              {QStringLiteral("maxResults"), QStringLiteral("250")}};
            if (pageToken)
                pairs.append({QStringLiteral("pageToken"), *pageToken});
            // Calendar ids can contain "@" and "#"; an unescaped "#" would cut the path off as a
            // URL fragment.
            const QUrl url = HTTP::url(
                self.m_base + QStringLiteral("/calendars/") + HTTP::escape(calendarID) + QStringLiteral("/events"), pairs);
            return eventsPage(self.m_api, url, calendarID, self.m_zone, context);
        };
    // The page is const, but its shared pointer still gives access to a mutable vector, so the
    // meetings are moved, not copied. `meetings` is captured by reference and lives in this frame
    // until the loop has been awaited.
    const std::function<void(const EventsPage &)> take = [&meetings](const EventsPage &answer) {
        if (meetings.empty()) { // the first page (usually the only one) is taken whole
            meetings.swap(*answer.meetings);
            return;
        }
        meetings.insert(meetings.end(), std::make_move_iterator(answer.meetings->begin()),
                        std::make_move_iterator(answer.meetings->end()));
    };
    auto pages = Async::forEachPage<EventsPage>(maxEventPages, page, take, context.token);
    co_await std::move(pages);
    co_return meetings;
}

// ---- history ----

QCoro::Task<std::optional<CalendarService::HistoryAnswer>> CalendarService::history(QString email, QDateTime before,
                                                                                   std::optional<QString> excluding,
                                                                                   int days, Async::Context context) const
{
    return historyIn(*this, std::move(email), std::move(before), std::move(excluding), days, std::move(context));
}

// Loads a window that covers the whole day of `before`, so one cached load can answer for
// different times and exclusions on that day. The exact limits are then applied to the cached
// meetings.
QCoro::Task<std::optional<CalendarService::HistoryAnswer>> CalendarService::historyIn(CalendarService self, QString email,
                                                                                     QDateTime before,
                                                                                     std::optional<QString> excluding,
                                                                                     int days, Async::Context context)
{
    const QDateTime local = before.toTimeZone(self.m_zone);
    // The day's first valid instant: midnight itself does not exist on a day
    // that starts in a daylight-saving gap.
    const QDateTime dayStart = local.date().startOfDay(self.m_zone).toUTC();
    // The end of the day, not `before`, limits the load. If the load for a question at 09:00
    // stopped there, the same key would miss the meetings between 09:00 and 15:00 for a later
    // question.
    QDateTime windowEnd = local.date().addDays(1).startOfDay(self.m_zone).toUTC();
    if (!windowEnd.isValid())
        windowEnd = before;

    // `excluding` is not part of the key because it only filters the loaded meetings. The account
    // is, so one user's meetings do not answer for another.
    const HistoryKey key{self.m_account ? self.m_account() : std::nullopt, email.toLower(), dayStart, days};
    const QString lowered = email.toLower();
    // Days are counted as 86400 seconds, so across a daylight-saving change the limit shifts by
    // the clock change. The cast comes before the multiplication, as an int would overflow above
    // 24855 days.
    const QDateTime loadFrom = dayStart.addSecs(-qint64(days) * 86400);
    CalendarHistoryCache::Load load = [self, lowered, loadFrom, windowEnd, context](Async::CancelToken token) {
        return fetchHistory(self, lowered, loadFrom, windowEnd, Async::Context{token, context.op});
    };

    std::vector<Meeting> meetings;
    try {
        auto cached = calendarHistoryCache().value(key, self.m_api.clock()->now(), std::move(load), context.token);
        meetings = co_await std::move(cached);
    } catch (...) {
        context.log(Log::Level::warning, Log::Category::people, QStringLiteral("calendar_history.failed"), std::nullopt,
                    Log::describe(std::current_exception()));
        // No value means the load failed; an answer with a count of 0 means that no matching
        // meeting was found.
        co_return std::nullopt;
    }

    // Never earlier than loadFrom, as `before` is not before its day's start, so the cached window
    // reaches back far enough.
    const QDateTime lower = before.addSecs(-qint64(days) * 86400);
    HistoryAnswer answer;
    for (const auto &meeting : meetings) {
        // Both limits are strict. With `before` at 15:00 on 10 June and 7 days, a meeting from
        // 14:30 to 15:30 on 3 June counts, while one starting at exactly 15:00 on 10 June does
        // not.
        if (!(meeting.start < before) || !(meeting.end > lower))
            continue;
        if (excluding && *excluding == meeting.eventID)
            continue;
        if (!meeting.isAttended())
            continue;
        // The request's `q` is a free-text search that can also match other parts of an event, so
        // the attendee list decides.
        const bool withPerson = std::any_of(meeting.attendees.begin(), meeting.attendees.end(), [&](const Attendee &a) {
            return a.email.compare(email, Qt::CaseInsensitive) == 0;
        });
        if (!withPerson)
            continue;
        answer.count += 1;
        // With equal starts the first one met stays.
        if (!answer.last || meeting.start > answer.last->start)
            answer.last = meeting;
    }
    co_return answer;
}

// Searches the primary calendar only, up to 4 pages of 250 entries, thus at most 1000. historyIn()
// passes the lower-cased address, so the request does not depend on how the caller wrote it.
QCoro::Task<std::vector<Meeting>> CalendarService::fetchHistory(CalendarService self, QString email, QDateTime from,
                                                                QDateTime to, Async::Context context)
{
    std::vector<Meeting> meetings;
    const std::function<QCoro::Task<EventsPage>(std::optional<QString>)> page =
        [self, email, from, to, context](std::optional<QString> pageToken) {
            HTTP::Pairs pairs{{QStringLiteral("q"), email},
                              {QStringLiteral("timeMin"), iso8601(from)},
                              {QStringLiteral("timeMax"), iso8601(to)},
                              {QStringLiteral("singleEvents"), QStringLiteral("true")},
                              {QStringLiteral("orderBy"), QStringLiteral("startTime")},
                              {QStringLiteral("maxResults"), QStringLiteral("250")},
                              {QStringLiteral("fields"), historyFields}};
            if (pageToken)
                pairs.append({QStringLiteral("pageToken"), *pageToken});
            const QUrl url = HTTP::url(self.m_base + QStringLiteral("/calendars/primary/events"), pairs);
            return eventsPage(self.m_api, url, primaryID, self.m_zone, context);
        };
    const std::function<void(const EventsPage &)> take = [&meetings](const EventsPage &answer) {
        meetings.insert(meetings.end(), std::make_move_iterator(answer.meetings->begin()),
                        std::make_move_iterator(answer.meetings->end()));
    };
    auto pages = Async::forEachPage<EventsPage>(maxHistoryPages, page, take, context.token);
    co_await std::move(pages);
    co_return meetings;
}

// ---- previous occurrence ----

QCoro::Task<std::optional<Meeting>> CalendarService::previousOccurrence(Meeting meeting, int days,
                                                                        Async::Context context) const
{
    return previousIn(*this, std::move(meeting), days, std::move(context));
}

// Asks for the instances of the series in the window before the meeting and picks the one that
// starts last. A failed request gives the same empty result as a series without an earlier
// instance.
QCoro::Task<std::optional<Meeting>> CalendarService::previousIn(CalendarService self, Meeting meeting, int days,
                                                                Async::Context context)
{
    // Without a series id there is nothing to ask for, so no request is made.
    if (!meeting.recurringEventID)
        co_return std::nullopt;
    // The window closes 60 seconds before the meeting starts, which keeps the meeting's own
    // instance out of the answer.
    const QUrl url = HTTP::url(self.m_base + QStringLiteral("/calendars/") + HTTP::escape(meeting.calendarID) +
                                   QStringLiteral("/events/") + HTTP::escape(*meeting.recurringEventID) +
                                   QStringLiteral("/instances"),
                               {{QStringLiteral("timeMin"), iso8601(meeting.start.addSecs(-qint64(days) * 86400))},
                                {QStringLiteral("timeMax"), iso8601(meeting.start.addSecs(-60))},
                                {QStringLiteral("maxResults"), QStringLiteral("50")},
                                {QStringLiteral("fields"), instanceFields}});
    GCalEventList answer;
    try {
        auto request = self.m_api.get<GCalEventList>(url, context);
        answer = co_await std::move(request);
    } catch (...) {
        co_return std::nullopt;
    }
    // The request sets no order, so all items are compared: 1 June, 15 June, 8 June gives 15 June.
    std::optional<Meeting> latest;
    for (const auto &event : answer.items.value_or(std::vector<GCalEvent>{})) {
        auto candidate = EventMapper::meeting(event, meeting.calendarID, self.m_zone);
        // Checks the start again on the mapped meeting, and skips events the mapper gives nothing
        // for.
        if (!candidate || !(candidate->start < meeting.start))
            continue;
        if (!latest || candidate->start > latest->start)
            latest = std::move(candidate);
    }
    co_return latest;
}
