// The account's smaller answers: Google's calendar list, user info and Gmail
// message list, the calendar and mail history of a person (read through the
// real clients from a loopback server that answers with the input), and the
// request head the sign-in's loopback listener reads from a browser.
//
// Input: one byte picking the part, then the part's bytes. For the answers
// read over HTTP, the bytes are answer bodies separated by lines "=====",
// taken in the order the requests come (the last one repeats).
//
// Properties: a calendar is asked for its events only when the list names
// it; the history counts only meetings in its window with the person, and its
// latest is one of them; the mail history reads no more messages than asked
// for; the listener answers every request and takes only a GET of its
// callback path.
#include "FuzzServer.h"
#include "FuzzSupport.h"

#include "Auth/GoogleUserInfo.h"
#include "Auth/LoopbackServer.h"
#include "Models/GCalCalendarList.h"
#include "Services/Google/CalendarService.h"
#include "Services/Google/GmailListing.h"
#include "Services/Google/GmailService.h"
#include "Services/Google/GoogleAPI.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"

#include <QSet>
#include <QTcpSocket>
#include <QTimeZone>
#include <QUrlQuery>

namespace {

const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Sleeps (the clients' retry pauses) end at once.
class InstantClock final : public Async::Clock {
public:
    QDateTime now() const override { return ::now; }
    QCoro::Task<void> sleep(std::chrono::milliseconds, Async::CancelToken token) override { return pass(token); }

private:
    static QCoro::Task<void> pass(Async::CancelToken token)
    {
        token.throwIfCancelled();
        co_return;
    }
};

QCoro::Task<QString> token(bool, Async::CancelToken)
{
    co_return QStringLiteral("fuzz-token");
}

GoogleAPI::Client client()
{
    return GoogleAPI::Client(&token, std::make_shared<InstantClock>());
}

QList<QByteArray> sections(const QByteArray &bytes)
{
    QList<QByteArray> out;
    for (qsizetype from = 0;;) {
        const qsizetype at = bytes.indexOf("\n=====\n", from);
        if (at < 0) {
            out.append(bytes.mid(from));
            return out;
        }
        out.append(bytes.mid(from, at - from));
        from = at + 7;
    }
}

// Answers each request with the next section (the last one again once they run out).
void serve(Fuzz::Server &server, const QList<QByteArray> &bodies)
{
    auto queue = std::make_shared<QList<QByteArray>>(bodies);
    server.clear();
    server.setHandler([queue](const QByteArray &) {
        const QByteArray body = queue->size() > 1 ? queue->takeFirst() : queue->value(0);
        return Fuzz::Server::answer(200, body);
    });
}

int requestsTo(const Fuzz::Server &server, const QByteArray &path)
{
    int count = 0;
    for (const QByteArray &request : server.received())
        if (Fuzz::Server::target(request).startsWith(path))
            ++count;
    return count;
}

// The calendars whose events were asked for.
QSet<QByteArray> calendarsAsked(const Fuzz::Server &server)
{
    QSet<QByteArray> out;
    for (const QByteArray &request : server.received()) {
        const QByteArray target = Fuzz::Server::target(request);
        if (target.startsWith("/calendar/calendars/"))
            out.insert(target.mid(20, target.indexOf('/', 20) - 20));
    }
    return out;
}

void decodeRecords(const QByteArray &bytes)
{
    try {
        const JSONReader json = JSONReader::parse(bytes);
        try {
            (void)GCalCalendarList::fromJSON(json);
        } catch (const Error &) {
        }
        try {
            (void)GoogleUserInfo::fromJSON(json);
        } catch (const Error &) {
        }
        try {
            const GmailListing listing = GmailListing::fromJSON(json);
            (void)listing;
        } catch (const Error &) {
        }
    } catch (const Error &) {
    }
}

void calendarList(Fuzz::Server &server, const QByteArray &bytes)
{
    CalendarService::clearCaches();
    serve(server, sections(bytes));
    const QString base = QStringLiteral("http://") + QString::fromLatin1(server.authority()) + QStringLiteral("/calendar");
    CalendarService calendar(base, client(), [] { return std::optional<QString>(QStringLiteral("me@example.com")); },
                             QTimeZone("Asia/Seoul"));
    const auto outcome = Fuzz::await(calendar.fetch(now, now.addDays(1), true));
    FUZZ_CHECK(outcome.has_value());
    // The calendars asked for are those the list names (or the primary one alone).
    int listed = 1;
    if (const QList<QByteArray> bodies = sections(bytes); !bodies.isEmpty()) {
        try {
            const GCalCalendarList list = GCalCalendarList::fromJSON(JSONReader::parse(bodies.first()));
            listed = std::max<int>(1, int(list.items.value_or(std::vector<GCalCalendarList::Entry>{}).size()));
        } catch (const Error &) {
        }
    }
    FUZZ_CHECK(calendarsAsked(server).size() <= listed);
    if (outcome->value)
        for (const Meeting &meeting : outcome->value->meetings)
            FUZZ_CHECK(meeting.start <= meeting.end);
}

void calendarHistory(Fuzz::Server &server, const QByteArray &bytes)
{
    CalendarService::clearCaches();
    serve(server, sections(bytes));
    const QString base = QStringLiteral("http://") + QString::fromLatin1(server.authority()) + QStringLiteral("/calendar");
    CalendarService calendar(base, client(), [] { return std::optional<QString>(QStringLiteral("me@example.com")); },
                             QTimeZone("America/New_York"));
    const QString person = QStringLiteral("Kim@Example.com");
    const int days = 90;
    const auto outcome = Fuzz::await(calendar.history(person, now, QStringLiteral("excluded"), days));
    FUZZ_CHECK(outcome.has_value());
    FUZZ_CHECK(requestsTo(server, "/calendar/") <= CalendarService::maxHistoryPages);
    if (!outcome->value || !*outcome->value)
        return;
    const CalendarHistoryAnswer &answer = **outcome->value;
    FUZZ_CHECK(answer.count >= 0);
    FUZZ_CHECK(answer.count > 0 == answer.last.has_value());
    if (const auto &last = answer.last) {
        FUZZ_CHECK(last->start < now);
        FUZZ_CHECK(last->end > now.addDays(-days));
        FUZZ_CHECK(last->eventID != QLatin1String("excluded"));
        FUZZ_CHECK(std::any_of(last->attendees.begin(), last->attendees.end(), [&](const Attendee &a) {
            return a.email.compare(person, Qt::CaseInsensitive) == 0;
        }));
    }
}

void mailHistory(Fuzz::Server &server, const QByteArray &bytes)
{
    GmailService::clearCaches();
    serve(server, sections(bytes));
    const QString base = QStringLiteral("http://") + QString::fromLatin1(server.authority()) +
                         QStringLiteral("/gmail/v1/users/me");
    GmailService gmail(base, client(), [] { return std::optional<QString>(QStringLiteral("me@example.com")); });
    const int max = 5;
    const auto outcome = Fuzz::await(gmail.history(QStringLiteral("kim@example.com"), std::nullopt, 30, max));
    FUZZ_CHECK(outcome.has_value());
    FUZZ_CHECK(requestsTo(server, "/gmail/v1/users/me/messages/") <= max);
    if (outcome->value) {
        FUZZ_CHECK(outcome->value->recent.size() <= size_t(max));
        FUZZ_CHECK(outcome->value->estimate >= qint64(outcome->value->recent.size()));
    }
}

void loopbackRequest(const QByteArray &bytes)
{
    LoopbackServer server(QStringLiteral("/callback"));
    server.setIdleTimeout(std::chrono::milliseconds(20));
    const quint16 port = server.start();
    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, port);
    FUZZ_CHECK(browser.waitForConnected(2000));
    browser.write(bytes);
    browser.flush();
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&browser, &QTcpSocket::readyRead, &loop, [&] { answer += browser.readAll(); });
    QObject::connect(&browser, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(3000);
    if (browser.state() == QAbstractSocket::ConnectedState)
        loop.exec();
    answer += browser.readAll();
    // Every request is answered, and only a GET of the callback path is taken.
    FUZZ_CHECK(answer.startsWith("HTTP/1.1 200 OK\r\n") || answer.startsWith("HTTP/1.1 404 Not Found\r\n"));
    FUZZ_CHECK(server.hasResult() == answer.startsWith("HTTP/1.1 200 OK\r\n"));
    if (server.hasResult()) {
        FUZZ_CHECK(bytes.startsWith("GET "));
        const auto url = Fuzz::await(server.waitForCallback(1), 2000);
        FUZZ_CHECK(url && url->value);
        FUZZ_CHECK(url->value->path() == QLatin1String("/callback"));
        FUZZ_CHECK(url->value->host() == QLatin1String("127.0.0.1"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    static Fuzz::Server *server = new Fuzz::Server;
    if (size < 1)
        return 0;
    const QByteArray bytes = Fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: decodeRecords(bytes); break;
    case 1: calendarList(*server, bytes); break;
    case 2: calendarHistory(*server, bytes); break;
    case 3: mailHistory(*server, bytes); break;
    default: loopbackRequest(bytes); break;
    }
    return 0;
}
