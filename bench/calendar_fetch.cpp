// The day's fetch of five calendars of 250 events each through
// CalendarService::fetch, against a loopback server on its own thread.
// Reports the wall time per fetch and the CPU time spent by this process
// outside the server thread ("own_cpu_ms"), of which "main_cpu_ms" ran on the
// main thread (the requests, the coroutines, collecting the pages) and
// "worker_cpu_ms" on the worker pool (decoding, mapping, de-duplication,
// ordering); each from its thread's own CPU clock.

#include "Services/Google/CalendarService.h"
#include "Support/AsyncWorker.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimeZone>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <pthread.h>

namespace {

// Must stand before dayStart, whose initialiser reads it: globals of one source file are set up
// from top to bottom.
const QTimeZone zone("Asia/Seoul");
// Midnight in Seoul held in UTC, that is 2026-03-01T15:00:00Z, so the event times made from it
// print with a trailing Z.
const QDateTime dayStart = QDateTime(QDate(2026, 3, 2), QTime(0, 0), zone).toUTC();

// Builds one events answer. Starts lie 300 s apart and each event lasts 30 minutes, so with 250
// events the last runs from 20:45 to 21:15 local time, within the window that runFetch asks for.
QByteArray eventsPage(const QString &calendar, int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        const QDateTime start = dayStart.addSecs(i * 300);
        QJsonArray attendees;
        attendees.append(QJsonObject{{"email", "me@quorvanta.test"}, {"self", true}, {"responseStatus", "accepted"}});
        // Takes four neighbouring guests out of 97, wrapping round: event 95 gets persons 95, 96,
        // 0 and 1.
        for (int a = 0; a < 4; ++a)
            attendees.append(QJsonObject{{"email", QStringLiteral("person%1@partner.test").arg((i + a) % 97)},
                                         {"displayName", QStringLiteral("Person %1").arg((i + a) % 97)},
                                         {"responseStatus", "needsAction"}});
        // Events 0 and 200 carry an iCalUID without the calendar's name, so these two recur in all
        // calendars. Five pages of 250 thus hold 1,250 events but 1,242 distinct iCalUIDs (5 × 248
        // + 2), which gives the de-duplication something to do.
        items.append(QJsonObject{
            {"kind", "calendar#event"},
            {"id", QStringLiteral("%1-e%2").arg(calendar).arg(i)},
            {"status", "confirmed"},
            {"summary", QStringLiteral("Meeting %1 about the quarterly plan").arg(i)},
            {"description", QStringLiteral("<p>Agenda</p><ul><li>Numbers</li><li>Plan</li></ul>Join: https://meet.google.com/abc-defg-hij")},
            {"location", "Room 3"},
            {"iCalUID", QStringLiteral("%1@google.com").arg(i % 200 == 0 ? QStringLiteral("shared-%1").arg(i) : calendar + QString::number(i))},
            {"htmlLink", "https://www.google.com/calendar/event?eid=abc"},
            {"hangoutLink", "https://meet.google.com/abc-defg-hij"},
            {"updated", "2026-02-20T08:00:00.000Z"},
            {"eventType", "default"},
            {"start", QJsonObject{{"dateTime", start.toString(Qt::ISODate)}, {"timeZone", "Asia/Seoul"}}},
            {"end", QJsonObject{{"dateTime", start.addSecs(1800).toString(Qt::ISODate)}, {"timeZone", "Asia/Seoul"}}},
            {"organizer", QJsonObject{{"email", "me@quorvanta.test"}, {"self", true}}},
            {"attendees", attendees}});
    }
    return QJsonDocument(QJsonObject{{"kind", "calendar#events"}, {"items", items}}).toJson(QJsonDocument::Compact);
}

// A keep-alive HTTP/1.1 server answering from a table of path -> body.
class LoopbackServer : public QObject {
public:
    // Filled on the main thread before the server thread starts and only read afterwards, so it
    // needs no lock.
    QHash<QString, QByteArray> answers;
    // Stays 0 until the server listens; the main thread polls it as the ready signal.
    std::atomic<quint16> port{0};
    std::atomic<clockid_t> cpuClock{0};

    // Has to run on the server thread: the QTcpServer and its sockets belong to the thread that
    // creates them, and pthread_self() must name the thread whose CPU time is to be subtracted.
    void start()
    {
        m_server = new QTcpServer(this);
        // Port 0 lets the system pick a free port, which serverPort() tells below.
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
        clockid_t id;
        pthread_getcpuclockid(pthread_self(), &id);
        cpuClock = id;
        // Stored last, so whoever sees a port other than 0 also sees the CPU clock stored above.
        port = m_server->serverPort();
    }

private:
    // Answers each complete request in the socket's buffer. A head may arrive in pieces or several
    // at once, so an unfinished rest waits in the buffer for the next readyRead. A request ends at
    // its blank line; a request body would be read as the start of the next head.
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            // path() drops the query and decodes percent escapes, so "/a%40b/events?x=1" finds the
            // key "/a@b/events", and query parameters never change the answer.
            const QString path = QUrl::fromEncoded(requestLine.value(1)).path();
            const QByteArray body = answers.value(path, QByteArray(R"({"error":{"code":404,"message":"not found"}})"));
            const QByteArray status = answers.contains(path) ? "200 OK" : "404 Not Found";
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body);
        }
    }

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Ignores both arguments and finishes without suspending, so getting a token adds no network time.
QCoro::Task<QString> fixedToken(bool, Async::CancelToken) { co_return QStringLiteral("bench-token"); }

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Takes the service by value so that the coroutine's frame keeps its own copy while suspended.
// Both pointers must outlive the fetch, and done is set last, once the count is stored. The window
// is 25.5 hours long.
QCoro::Task<void> runFetch(CalendarService service, bool *done, size_t *meetings)
{
    const CalendarFetch fetched = co_await service.fetch(dayStart, dayStart.addSecs(25 * 3600 + 1800), true);
    *meetings = fetched.meetings.size();
    *done = true;
}

void BM_CalendarFetchFiveCalendars(benchmark::State &state)
{
    QThread serverThread;
    auto *server = new LoopbackServer;
    const QStringList calendars{"primary", "team@group.calendar.google.com", "sales@group.calendar.google.com",
                                "rooms@group.calendar.google.com", "family@group.calendar.google.com"};
    QJsonArray list;
    for (const auto &id : calendars) {
        // The list names the primary calendar by its address, but its events are stored under the
        // path of "primary"; a request by the address would get the 404.
        if (id == QLatin1String("primary"))
            list.append(QJsonObject{{"id", "me@quorvanta.test"}, {"primary", true}, {"selected", true}, {"accessRole", "owner"}});
        else
            list.append(QJsonObject{{"id", id}, {"selected", true}, {"accessRole", "reader"}});
        server->answers.insert("/calendar/v3/calendars/" + id + "/events", eventsPage(id, 250));
    }
    server->answers.insert("/calendar/v3/users/me/calendarList",
                           QJsonDocument(QJsonObject{{"items", list}}).toJson(QJsonDocument::Compact));
    server->moveToThread(&serverThread);
    serverThread.start();
    // The server now lives on the other thread, so the call is queued there and start() runs in
    // that thread's event loop.
    QMetaObject::invokeMethod(server, [server] { server->start(); });
    while (server->port == 0)
        QThread::msleep(1);

    CalendarService service(QStringLiteral("http://127.0.0.1:%1/calendar/v3").arg(server->port),
                            GoogleAPI::Client(fixedToken), [] { return std::optional<QString>("me@quorvanta.test"); },
                            zone);

    double ownCpu = 0, mainCpu = 0, workerCpu = 0;
    size_t meetings = 0;
    for (auto _ : state) {
        CalendarService::invalidateCalendarList();
        // These four readings are the baselines; the same clocks are read again once the fetch is
        // done.
        const double processBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double serverBefore = cpuMs(server->cpuClock);
        const double mainBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const qint64 workerBefore = Async::workerCPUNanoseconds();
        bool done = false;
        runFetch(service, &done, &meetings);
        // Sleeps between events rather than spinning, which would inflate main_cpu_ms. The
        // coroutine sets done from within this event loop, so a plain bool is enough.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        mainCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - mainBefore;
        workerCpu += (Async::workerCPUNanoseconds() - workerBefore) / 1e6;
        // If the process used 100 ms and the server thread 30 ms, 70 ms count as own.
        ownCpu += (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore) - (cpuMs(server->cpuClock) - serverBefore);
    }
    state.counters["meetings"] = static_cast<double>(meetings);
    state.counters["own_cpu_ms"] = ownCpu / state.iterations();
    state.counters["main_cpu_ms"] = mainCpu / state.iterations();
    state.counters["worker_cpu_ms"] = workerCpu / state.iterations();

    // Deleted through its own thread's event loop, because its sockets belong there.
    QMetaObject::invokeMethod(server, [server] { delete server; });
    serverThread.quit();
    serverThread.wait();
}

} // namespace

// Wall time is what counts here: the main thread mostly waits, so its CPU time would understate a
// fetch.
BENCHMARK(BM_CalendarFetchFiveCalendars)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

int main(int argc, char **argv)
{
    // Counts as a test run: the log goes to a temporary folder.
    Log::markTestProgram();
    // The benchmark runs this object's event loop, so it must exist before the benchmarks start.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
