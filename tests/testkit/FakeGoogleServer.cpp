/*
 * Answers GET requests under the Calendar, Gmail and People paths from JSON the test supplies, as
 * the fallback handler of an embedded HTTP server. A request first waits if a hold matches, then
 * may get a scripted fault, then passes the token and method checks, and is last routed by path to
 * the calendar, message or directory code. Setters and request handling share one State under one
 * mutex, so a test can change data while requests run. That mutex is not recursive, so handle()
 * lets go of it before the routed code locks it again.
 */
#include "testkit/FakeGoogleServer.h"

#include "testkit/TestEnvironment.h"

#include "Support/HTTP.h"

#include <QNetworkAccessManager>

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QMap>

#include <condition_variable>
#include <mutex>

namespace QuorvantaTest {

namespace {

using Response = FakeHttpServer::Response;

Response json(const QJsonObject &object, int status = 200)
{
    return Response::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

Response notFound(const QString &what)
{
    return Response::json(FakeGoogleServer::errorEnvelope(404, what + QStringLiteral(" not found"), QStringLiteral("notFound")),
                          404);
}

// The start or end of an event: "dateTime", or "date" as midnight UTC.
std::optional<QDateTime> eventTime(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    if (object.contains(QStringLiteral("dateTime")))
        return QDateTime::fromString(object.value(QStringLiteral("dateTime")).toString(), Qt::ISODate);
    if (object.contains(QStringLiteral("date")))
        return QDateTime(QDate::fromString(object.value(QStringLiteral("date")).toString(), Qt::ISODate), QTime(0, 0), Qt::UTC);
    // With neither form present there is no time, and inWindow() then keeps the event on that
    // side.
    return std::nullopt;
}

// Events that overlap the request's timeMin/timeMax window.
QJsonArray inWindow(const QJsonArray &items, const FakeHttpServer::Request &request)
{
    const auto timeMin = request.params.contains("timeMin")
                             ? std::optional(QDateTime::fromString(request.param("timeMin"), Qt::ISODate))
                             : std::nullopt;
    const auto timeMax = request.params.contains("timeMax")
                             ? std::optional(QDateTime::fromString(request.param("timeMax"), Qt::ISODate))
                             : std::nullopt;
    QJsonArray out;
    for (const auto &item : items) {
        const auto start = eventTime(item.toObject().value("start"));
        const auto end = eventTime(item.toObject().value("end"));
        // Touching a bound is not overlap: with timeMin at 10:00, an event from 9:00 to 10:00 is
        // dropped and one ending at 10:01 stays. The timeMax test mirrors this for the start.
        if (timeMin && end && *end <= *timeMin)
            continue;
        if (timeMax && start && *start >= *timeMax)
            continue;
        out.append(item);
    }
    return out;
}

// A page of `items` by maxResults and an offset page token ("p<offset>").
QJsonObject page(const QJsonArray &items, const FakeHttpServer::Request &request, const QString &itemsKey,
                 const QString &sizeKey, int defaultSize)
{
    const int size = request.params.contains(sizeKey) ? request.param(sizeKey).toInt() : defaultSize;
    int offset = 0;
    // The token's leading "p" is cut off, so "p4" resumes at index 4. The offset counts items
    // after filtering, so a client has to repeat the same filters with each page.
    if (request.params.contains("pageToken"))
        offset = request.param("pageToken").mid(1).toInt();
    QJsonArray slice;
    for (int i = offset; i < items.size() && i < offset + size; ++i)
        slice.append(items.at(i));
    QJsonObject answer;
    // An empty page leaves the key out instead of sending an empty array, so clients must cope
    // with its absence.
    if (!slice.isEmpty())
        answer.insert(itemsKey, slice);
    // Five items at size 2 give pages with tokens "p2" and "p4"; the third page holds one item and
    // no token, since 4 + 2 is not below 5.
    if (offset + size < items.size())
        answer.insert(QStringLiteral("nextPageToken"), QStringLiteral("p%1").arg(offset + size));
    return answer;
}

QJsonObject readJSONFile(const QString &path)
{
    QFile file(path);
    // A missing fixture ends the test process at once. A file that is not valid JSON only yields
    // an empty object.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(path));
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

struct FakeGoogleServer::State {
    // One scripted answer for a path prefix. `passing` is used up first, then `remaining` counts
    // the requests that get `response`.
    struct Fault {
        QString prefix;
        int remaining;
        Response response;
        int passing = 0;
    };
    // The answer to one query. Without an estimate the number of ids is reported, unless
    // omitEstimate leaves the field out.
    struct MessageList {
        QStringList ids;
        std::optional<qint64> estimate;
        bool omitEstimate = false;
    };

    // Guards all the fields below, which the test's thread writes and the server's thread reads
    // and counts down.
    mutable std::mutex lock;
    QJsonArray calendarList;
    // Keyed by calendar id. A calendar with an empty array answers an empty page, while an id not
    // in the map answers 404, even if calendarList names it.
    QMap<QString, QJsonArray> events;
    QMap<QString, QJsonObject> messages;
    QMap<QString, MessageList> lists;
    std::function<QStringList(const QString &)> search;
    QJsonArray directory;
    std::vector<Fault> faults;
    QStringList acceptedTokens;

    QString holdPrefix;
    int holdsLeft = 0;
    int held = 0;
    // Counts the calls of release(). A held request waits for this to differ from the value it saw
    // on arrival.
    quint64 releases = 0;
    std::condition_variable holdWake;
};

FakeGoogleServer::FakeGoogleServer() : d(std::make_unique<State>())
{
    // The handler captures this object, so the server must be stopped before the object goes away;
    // the destructor does that.
    m_http.setFallback([this](const FakeHttpServer::Request &request) { return handle(request); });
}

FakeGoogleServer::~FakeGoogleServer()
{
    // Comes first because a request still held would otherwise sit in its wait for up to 30
    // seconds while the server is being stopped.
    release();
    // Idle keep-alive connections of the shared session would hold the
    // server's workers until their timeout; close them first.
    HTTP::session().manager()->clearConnectionCache();
    m_http.stop();
}

QByteArray FakeGoogleServer::errorEnvelope(int status, const QString &message, const QString &reason)
{
    QJsonObject error{{"code", status}, {"message", message}};
    // Without a reason the "errors" array is left out, so the envelope carries only the code and
    // the message.
    if (!reason.isEmpty())
        error.insert("errors", QJsonArray{QJsonObject{{"domain", "global"}, {"reason", reason}, {"message", message}}});
    return QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact);
}

void FakeGoogleServer::setCalendarList(QJsonArray items)
{
    std::lock_guard guard(d->lock);
    d->calendarList = std::move(items);
}

void FakeGoogleServer::setEvents(const QString &calendarID, QJsonArray items)
{
    std::lock_guard guard(d->lock);
    d->events.insert(calendarID, std::move(items));
}

void FakeGoogleServer::loadCalendarFixtures()
{
    // No lock is taken here, because the setters take it themselves and a second lock on the same
    // thread would deadlock.
    setCalendarList(readJSONFile(fixturePath("calendars/calendarList.json")).value("items").toArray());
    const QDir dir(fixturePath("calendars/events"));
    for (const auto &name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        const auto file = readJSONFile(dir.filePath(name));
        setEvents(file.value("calendarId").toString(), file.value("items").toArray());
    }
}

void FakeGoogleServer::addMessage(const QJsonObject &message)
{
    std::lock_guard guard(d->lock);
    // Keyed by the message's own "id", so adding another message with the same id replaces the
    // first.
    d->messages.insert(message.value("id").toString(), message);
}

void FakeGoogleServer::setMessageList(const QString &query, QStringList ids, std::optional<qint64> estimate,
                                      bool omitEstimate)
{
    std::lock_guard guard(d->lock);
    // The query is matched as an exact string later, so it must equal the "q" the client sends,
    // with the same spacing and order of terms.
    d->lists.insert(query, State::MessageList{std::move(ids), estimate, omitEstimate});
}

void FakeGoogleServer::setMessageSearch(std::function<QStringList(const QString &query)> search)
{
    std::lock_guard guard(d->lock);
    d->search = std::move(search);
}

void FakeGoogleServer::loadGmailFixtures()
{
    const QDir dir(fixturePath("gmail/messages"));
    for (const auto &name : dir.entryList({"*.json"}, QDir::Files, QDir::Name))
        addMessage(readJSONFile(dir.filePath(name)));
}

void FakeGoogleServer::setDirectory(QJsonArray people)
{
    std::lock_guard guard(d->lock);
    d->directory = std::move(people);
}

void FakeGoogleServer::loadPeopleFixture()
{
    setDirectory(readJSONFile(fixturePath("people/directory.json")).value("people").toArray());
}

void FakeGoogleServer::failNext(const QString &pathPrefix, int count, FakeHttpServer::Response response, int passing)
{
    std::lock_guard guard(d->lock);
    // Rules are kept in the order they were added, and the first one that matches a request
    // decides. Two rules for one prefix therefore play out one after the other.
    d->faults.push_back(State::Fault{pathPrefix, count, std::move(response), passing});
}

void FakeGoogleServer::failNext(const QString &pathPrefix, int count, int status, const QString &message,
                                const QString &reason)
{
    failNext(pathPrefix, count,
             Response::json(errorEnvelope(status, message.isEmpty() ? QStringLiteral("Error %1").arg(status) : message,
                                          reason),
                            status));
}

void FakeGoogleServer::rateLimitNext(const QString &pathPrefix, int count, const QString &reason)
{
    failNext(pathPrefix, count, 403, QStringLiteral("Rate Limit Exceeded"), reason);
}

void FakeGoogleServer::setAcceptedTokens(QStringList tokens)
{
    std::lock_guard guard(d->lock);
    d->acceptedTokens = std::move(tokens);
}

int FakeGoogleServer::count(const QString &pathPrefix) const { return static_cast<int>(requests(pathPrefix).size()); }

QList<FakeHttpServer::Request> FakeGoogleServer::requests(const QString &pathPrefix) const
{
    QList<FakeHttpServer::Request> out;
    // Works on the server's own record and not on State, so it needs no lock here. Requests
    // answered by a fault or a 401 count too.
    for (const auto &r : m_http.requests())
        if (r.path.startsWith(pathPrefix))
            out.push_back(r);
    return out;
}

void FakeGoogleServer::holdNext(const QString &pathPrefix, int count)
{
    std::lock_guard guard(d->lock);
    // There is one hold at a time: a second call replaces both the prefix and the number left.
    // Requests already waiting are not affected.
    d->holdPrefix = pathPrefix;
    d->holdsLeft = count;
}

void FakeGoogleServer::release()
{
    {
        std::lock_guard guard(d->lock);
        d->holdsLeft = 0;
        // A counter serves better than a flag: a new holdNext() right after this cannot put
        // requests that are just waking back to waiting.
        ++d->releases;
    }
    d->holdWake.notify_all();
}

int FakeGoogleServer::heldCount() const
{
    std::lock_guard guard(d->lock);
    return d->held;
}

FakeHttpServer::Response FakeGoogleServer::handle(const FakeHttpServer::Request &request)
{
    {
        std::unique_lock lock(d->lock);
        if (d->holdsLeft > 0 && request.path.startsWith(d->holdPrefix)) {
            --d->holdsLeft;
            ++d->held;
            const quint64 releases = d->releases;
            // The wait gives up the mutex while it sleeps, so setters, heldCount(), release() and
            // other requests can go on. After 30 seconds the request continues without a release.
            d->holdWake.wait_for(lock, std::chrono::seconds(30), [&] { return d->releases != releases; });
            --d->held;
        }
    }
    {
        std::lock_guard guard(d->lock);
        for (auto it = d->faults.begin(); it != d->faults.end(); ++it) {
            // A request let through uses up one `passing` and ends the search, so later rules do
            // not see it. With passing 2 and count 1, the first two matching requests go on as
            // usual, the third gets the fault and the rule is gone.
            if (request.path.startsWith(it->prefix) && it->passing > 0) {
                --it->passing;
                break;
            }
            if (request.path.startsWith(it->prefix) && it->remaining > 0) {
                // Copied before the erase below, which destroys the rule and the response in it.
                Response answer = it->response;
                if (--it->remaining == 0)
                    d->faults.erase(it);
                return answer;
            }
        }
        // Checked after the faults, so a scripted fault is answered even to a request with a wrong
        // token. An empty list skips the check.
        if (!d->acceptedTokens.isEmpty()) {
            const QString auth = request.header("Authorization");
            // "Bearer " is seven characters long, so mid(7) is the bare token.
            if (!auth.startsWith("Bearer ") || !d->acceptedTokens.contains(auth.mid(7)))
                return Response::json(errorEnvelope(401, "Request had invalid authentication credentials.",
                                                    "authError"),
                                      401);
        }
    }
    if (request.method != QLatin1String("GET"))
        return Response::json(errorEnvelope(405, "Method not allowed"), 405);

    const QString path = request.path;
    // The slash after the version stays in the path passed on:
    // "/calendar/v3/users/me/calendarList" becomes "/users/me/calendarList".
    if (path.startsWith("/calendar/v3/"))
        return calendar(request, path.mid(QStringLiteral("/calendar/v3").size()));
    if (path.startsWith("/gmail/v1/users/me/"))
        return gmail(request, path.mid(QStringLiteral("/gmail/v1/users/me").size()));
    if (path == QLatin1String("/v1/people:listDirectoryPeople"))
        return people(request);
    return notFound(path);
}

FakeHttpServer::Response FakeGoogleServer::calendar(const FakeHttpServer::Request &request, const QString &path)
{
    std::lock_guard guard(d->lock);
    if (path == QLatin1String("/users/me/calendarList")) {
        QJsonObject answer;
        if (!d->calendarList.isEmpty())
            answer.insert("items", d->calendarList);
        return json(answer);
    }
    // The path arrives percent-decoded: "/calendars/<id>/events[/<event>/instances]".
    if (!path.startsWith("/calendars/"))
        return notFound(path);
    const QString rest = path.mid(QStringLiteral("/calendars/").size());
    // For "primary/events/abc/instances" this is 7, which gives the calendar id "primary" and the
    // tail "/abc/instances". Searching from the end lets an id contain "/events" itself.
    const qsizetype eventsAt = rest.lastIndexOf(QStringLiteral("/events"));
    if (eventsAt < 0)
        return notFound(path);
    const QString calendarID = rest.left(eventsAt);
    const QString tail = rest.mid(eventsAt + QStringLiteral("/events").size());
    if (!d->events.contains(calendarID))
        return notFound(QStringLiteral("Calendar"));
    const QJsonArray all = d->events.value(calendarID);

    if (tail.isEmpty()) {
        // The window and the search are applied before paging, so maxResults and the page token
        // count only matching events.
        QJsonArray items = inWindow(all, request);
        if (request.params.contains("q")) {
            // Full-text search stands in as a match on attendee addresses and the title.
            const QString q = request.param("q").toLower();
            QJsonArray matched;
            for (const auto &item : items) {
                const QJsonObject event = item.toObject();
                // The title matches on any part of it, an attendee only on the whole address; both
                // ignore case.
                bool hit = event.value("summary").toString().toLower().contains(q);
                for (const auto &attendee : event.value("attendees").toArray())
                    hit = hit || attendee.toObject().value("email").toString().toLower() == q;
                if (hit)
                    matched.append(item);
            }
            items = matched;
        }
        QJsonObject answer = page(items, request, "items", "maxResults", 250);
        answer.insert("kind", "calendar#events");
        return json(answer);
    }
    if (tail.startsWith('/') && tail.endsWith("/instances")) {
        // Takes off the leading slash and the ending: "/abc/instances" has 14 characters, and 14 -
        // 1 - 10 leaves the three of "abc".
        const QString recurringID = tail.mid(1, tail.size() - 1 - QStringLiteral("/instances").size());
        QJsonArray instances;
        for (const auto &item : all)
            if (item.toObject().value("recurringEventId").toString() == recurringID)
                instances.append(item);
        QJsonObject answer = page(inWindow(instances, request), request, "items", "maxResults", 250);
        return json(answer);
    }
    return notFound(path);
}

FakeHttpServer::Response FakeGoogleServer::gmail(const FakeHttpServer::Request &request, const QString &path)
{
    std::lock_guard guard(d->lock);
    if (path == QLatin1String("/messages")) {
        const QString query = request.param("q");
        State::MessageList list = d->lists.value(query);
        // A list set for the query wins over the search, even if it is empty. The search runs with
        // the mutex held, so it must not call this server's setters, heldCount() or release(),
        // which would deadlock.
        if (!d->lists.contains(query) && d->search)
            list.ids = d->search(query);
        const int max = request.params.contains("maxResults") ? request.param("maxResults").toInt() : 100;
        QJsonArray messages;
        // Only the first `max` ids are sent and no page token follows. The estimate below still
        // counts them all: five ids with maxResults 2 give two messages and an estimate of 5.
        for (int i = 0; i < list.ids.size() && i < max; ++i)
            messages.append(QJsonObject{{"id", list.ids.at(i)}, {"threadId", "t-" + list.ids.at(i)}});
        QJsonObject answer;
        if (!messages.isEmpty())
            answer.insert("messages", messages);
        if (!list.omitEstimate)
            answer.insert("resultSizeEstimate", list.estimate.value_or(list.ids.size()));
        return json(answer);
    }
    if (path.startsWith("/messages/")) {
        const QString id = path.mid(QStringLiteral("/messages/").size());
        if (!d->messages.contains(id))
            return notFound(QStringLiteral("Requested entity"));
        QJsonObject message = d->messages.value(id);
        // Works on a copy, so the stored message keeps its full payload for later requests. Other
        // formats get the message as it was added.
        if (request.param("format") == QLatin1String("metadata")) {
            // Only the root headers that were asked for; no body and no parts.
            const QStringList wanted = request.params.values("metadataHeaders");
            QJsonObject payload = message.value("payload").toObject();
            QJsonArray headers;
            // Headers come out in the message's order, not the order asked for, and repeated
            // headers of one name are all kept. With no metadataHeaders the list is empty.
            for (const auto &h : payload.value("headers").toArray()) {
                for (const auto &name : wanted)
                    if (h.toObject().value("name").toString().compare(name, Qt::CaseInsensitive) == 0)
                        headers.append(h);
            }
            QJsonObject meta{{"mimeType", payload.value("mimeType")}, {"headers", headers}};
            message.insert("payload", meta);
        }
        return json(message);
    }
    return notFound(path);
}

FakeHttpServer::Response FakeGoogleServer::people(const FakeHttpServer::Request &request)
{
    std::lock_guard guard(d->lock);
    // Pages through the whole directory in the order it was set; of the request's parameters only
    // pageSize and pageToken matter.
    QJsonObject answer = page(d->directory, request, "people", "pageSize", 100);
    return json(answer);
}

} // namespace QuorvantaTest
