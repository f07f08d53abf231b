// Launch, clean exit, the session marker and the crash handlers.
#include "Diagnostics/CrashReporter.h"

#include "Diagnostics/CrashReporterState.h"
#include "Diagnostics/ErrorReporting.h"
#include "Diagnostics/MetricsSubscriber.h"
#include "Platform/DiagnosticPayloadSource.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppInfo.h"
#include "Support/JSONReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

namespace CrashReporter::detail {

// One State per process, made on the first call and shared by the launch, exit and exception
// paths. The fatal signal handler does not call this; it works from the static buffers below.
State &state()
{
    static State *s = new State(); // never destroyed: handlers may run while the process exits
    return *s;
}

} // namespace CrashReporter::detail

namespace {

using CrashReporter::detail::state;

// Everything the signal handler touches, made at launch.
char pendingPath[4096];
// Nonzero only while pendingPath holds a whole, NUL-terminated path. A volatile sig_atomic_t may
// be read in a signal handler that interrupts writeMarker().
volatile sig_atomic_t hasPendingPath = 0;
char headerBuffer[64];
// Its 128 entries match the limit passed to backtrace() in the signal handler; change both
// together.
void *frameBuffer[128];
char frameLine[512];
char alternateStack[64 * 1024];
// Read end first, write end second; both stay -1 until installTermHandler() opens the pipe.
int termPipe[2] = {-1, -1};
QSocketNotifier *termNotifier = nullptr;

// The monotonic clock does not jump when the wall clock is set, so the difference of two readings
// is a true duration. 5 s and 250000000 ns give 5.25.
double uptimeSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const char *architecture()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#else
    return "unknown";
#endif
}

// write() may take only part of the data: if 60 of 100 bytes go out, the pointer moves on by 60
// and the loop tries the other 40. An interrupted call is repeated; any other error, or a result
// of zero, ends the attempt without a report to the caller.
void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// Appends the signal's header and the stack to the crash note, then restores the default action
// and raises the signal again. The signal is blocked while its handler runs, so the raised one
// takes effect on return and the process still ends by the original signal. Without a prepared
// path only that last part happens.
extern "C" void fatalSignalHandler(int signal)
{
    if (hasPendingPath) {
        // O_APPEND keeps what uncaughtExceptionHandler() wrote before its abort() led here.
        // O_NOFOLLOW refuses a symbolic link at this path, and O_NONBLOCK keeps the open from
        // waiting on a FIFO.
        const int fd = ::open(pendingPath, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const size_t length = CrashReporter::writeHeader(signal, headerBuffer, sizeof headerBuffer);
            writeAll(fd, headerBuffer, length);
            const int count = ::backtrace(frameBuffer, 128);
            // Each frame is written out before the next is resolved, so a fault while resolving a
            // later one leaves the earlier lines in the file.
            for (int i = 0; i < count; ++i)
                writeAll(fd, frameLine, CrashReporter::writeFrame(frameBuffer[i], frameLine, sizeof frameLine));
            ::close(fd);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Does no more than pass the signal's number through the pipe; the work of ending is done by the
// notifier's slot in installTermHandler(), in normal context.
extern "C" void termSignalHandler(int signal)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    if (termPipe[1] >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // The pipe is non-blocking, so a full one makes this fail instead of hanging. The lost
        // byte does not matter then, as earlier ones already wait to be read.
        [[maybe_unused]] const ssize_t n = ::write(termPipe[1], &byte, 1);
    }
    errno = saved;
}

QString terminationName(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("SIGTERM");
    }
}

// The demangler allocates its result with malloc, so the text is copied into a QString before
// free(). "St13runtime_error" becomes "std::runtime_error"; a name it cannot decode is returned
// unchanged.
QString demangle(const char *name)
{
    int status = 0;
    char *out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString text = status == 0 && out ? QString::fromUtf8(out) : QString::fromUtf8(name);
    std::free(out);
    return text;
}

// Set by the first entry into uncaughtExceptionHandler(). A second one, from another thread or
// from a failure inside the handler, aborts at once instead of starting over.
std::atomic<bool> terminating{false};

// Runs as the terminate handler: it names the exception, writes the crash note, logs the fault and
// aborts. The abort raises SIGABRT, whose handler then appends its own header and stack to the
// same note.
void uncaughtExceptionHandler()
{
    if (terminating.exchange(true))
        std::abort();
    QString name;
    QString reason;
    bool hasException = false;
    if (const std::exception_ptr current = std::current_exception()) {
        hasException = true;
        try {
            // Rethrowing is how the exception's type and text are reached. As std::exception is
            // polymorphic, typeid gives the thrown class, not the base.
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            name = demangle(typeid(e).name());
            // The note is a file like the log: no token or address in clear.
            reason = Log::scrub(QString::fromUtf8(e.what()));
        } catch (...) {
            // A thrown object outside std::exception has no what(), so only its type is recorded
            // and the reason stays empty: throwing an int gives the name "int".
            const std::type_info *type = abi::__cxa_current_exception_type();
            name = type ? demangle(type->name()) : QStringLiteral("unknown");
        }
    }
    if (!hasException)
        std::abort(); // no exception: the signal handler records the abort

    void *frames[128];
    const int count = ::backtrace(frames, 128);
    QStringList stack;
    for (int i = 0; i < count; ++i) {
        char line[512];
        const std::size_t length = CrashReporter::writeFrame(frames[i], line, sizeof line);
        stack.push_back(QString::fromLocal8Bit(line, static_cast<qsizetype>(length)).trimmed());
    }

    // The crash note first: it must exist even if logging below cannot finish.
    auto &s = state();
    if (!s.directory.isEmpty()) {
        // Layout: one line with name and reason, one line per frame, then a blank line that sets
        // it apart from the "Fatal signal 6" part SIGABRT adds.
        QByteArray note = "Uncaught exception " + name.toUtf8() + ": " + reason.toUtf8() + "\n";
        for (const QString &line : stack)
            note += line.toUtf8() + "\n";
        note += "\n";
        const QByteArray path = QFile::encodeName(QDir(s.directory).filePath(CrashReporter::pendingFileName));
        // O_TRUNC starts a new note, so text left at this path is not mixed with this exception.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, note.constData(), static_cast<size_t>(note.size()));
            ::close(fd);
        }
    }
    // A synchronous entry from the log's own writer would re-enter the writer mid-entry.
    if (s.log && !s.log->isOnQueue())
        s.log->write(Log::Level::fault, Log::Category::crash, QStringLiteral("crash.exception"), reason,
                     {{QStringLiteral("name"), name}, {QStringLiteral("stack"), stack.join(QLatin1Char('\n'))}}, true);
    std::abort();
}

void installFallbackHandlers()
{
    // backtrace() loads its unwinder on first use; do that now, not inside a signal handler.
    void *prime[2];
    ::backtrace(prime, 2);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr); // a stack overflow still finds room for the handler

    std::set_terminate(uncaughtExceptionHandler);
    // The mask is empty, so while the handler runs only the signal being handled is blocked.
    // SA_ONSTACK makes it use the alternate stack set above, which sigaltstack() registers for the
    // calling thread only.
    for (int signal : CrashReporter::fatalSignals()) {
        struct sigaction action {};
        action.sa_handler = fatalSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        ::sigaction(signal, &action, nullptr);
    }
}

// Can be called again: the pipe is kept once open and only the notifier is replaced. If the pipe
// cannot be made, no handler is installed and the signals keep the action they had.
void installTermHandler()
{
    if (termNotifier) {
        termNotifier->deleteLater();
        termNotifier = nullptr;
    }
    if (termPipe[0] < 0 && ::pipe2(termPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    termNotifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read);
    QObject::connect(termNotifier, &QSocketNotifier::activated, termNotifier, [] {
        unsigned char buffer[16];
        int first = 0;
        // Empties the pipe and keeps the first byte, so SIGTERM followed by SIGHUP ends as
        // "SIGTERM". Zero can mean "nothing read" because no signal has that number.
        for (ssize_t n; (n = ::read(termPipe[0], buffer, sizeof buffer)) > 0;)
            if (first == 0)
                first = buffer[0];
        // One end per process: a signal that arrives while the first is
        // handled (a session's SIGTERM with its SIGHUP, Ctrl+C pressed twice)
        // only adds a byte, read here if anything below runs the event loop.
        static bool ending = false;
        if (ending || first == 0)
            return;
        ending = true;
        // Those who keep unsaved work (an open note editor) save it when the
        // application announces its end; a termination is such an end. They
        // still write to the search index, so it closes after them. Whoever
        // records the exit meanwhile records it as this termination.
        const QString reason = terminationName(first);
        // Must come before the announcement below: a listener that calls markCleanExit() with its
        // own reason then still logs this one.
        CrashReporter::noteExitReason(reason);
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
        if (const auto &closing = state().setup.beforeTermination)
            closing();
        // If a listener has already recorded the exit, this call does nothing.
        CrashReporter::markCleanExit(reason);
        // _exit() skips static destructors and exit handlers, and with them the flushing of stdio
        // buffers, so that is done here.
        std::fflush(nullptr);
        ::_exit(0);
    });
    for (int signal : CrashReporter::terminationSignals()) {
        struct sigaction action {};
        action.sa_handler = termSignalHandler;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls that support it resume after the signal instead of failing
        // with EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

bool isSessionText(const QString &session)
{
    // Anchored at both ends of the whole text: "$" alone also matches before a final line feed.
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z-]{1,64}")));
    return allowed.match(session).hasMatch();
}

} // namespace

namespace CrashReporter {

QJsonObject Marker::toJSON() const
{
    return QJsonObject{{QStringLiteral("session"), session},
                       {QStringLiteral("pid"), static_cast<qint64>(pid)},
                       {QStringLiteral("startedAt"), iso8601(startedAt)},
                       {QStringLiteral("version"), version}};
}

// Every failure, from broken JSON to a bad field, ends as an absent marker and no exception of the
// standard kind leaves here.
std::optional<Marker> Marker::fromJSON(const QByteArray &json)
{
    static const QRegularExpression dateForm(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z")));
    try {
        const JSONReader r = JSONReader::parse(json);
        Marker m;
        m.session = r.string(QStringLiteral("session"));
        const qint64 pid = r.integer(QStringLiteral("pid"));
        const QString started = r.string(QStringLiteral("startedAt"));
        m.version = r.string(QStringLiteral("version"));
        // The id is read as 64 bits and checked before the cast, so a number too large for qint32
        // is refused rather than wrapped into some other process's id.
        if (pid < INT32_MIN || pid > INT32_MAX || !dateForm.match(started).hasMatch() || !isSessionText(m.session))
            return std::nullopt;
        m.pid = static_cast<qint32>(pid);
        m.startedAt = QDateTime::fromString(started, Qt::ISODate).toUTC();
        // The pattern checks only the shape: "2024-13-01T00:00:00Z" matches it, but month 13 gives
        // an invalid date.
        if (!m.startedAt.isValid())
            return std::nullopt;
        return m;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The members not set here keep their defaults. configure() fills a missing log, directory,
// product, settings, clock or boot time, but not the reporting start, the payload source or the
// closing step: those are skipped when absent.
Setup Setup::current()
{
    Setup setup;
    setup.log = &Log::shared();
    setup.directory = setup.log->directory();
    setup.product = InstalledProduct::current();
    setup.defaults = &UserDefaults::shared();
    setup.startReporting = [] { return ErrorReporting::start(); };
    setup.payloads = DiagnosticPayloadSource::system();
    setup.clock = Async::Clock::system();
    setup.beforeTermination = [] { SearchIndex::closeShared(); };
    return setup;
}

// Looks the address up with dladdr() and builds the line piece by piece. An address that belongs
// to no named module gives "?(0x...)".
std::size_t writeFrame(void *address, char *buffer, std::size_t size)
{
    std::size_t at = 0;
    // Keeps the last byte for the NUL and drops what does not fit: a 512-byte buffer takes at most
    // 511 characters. With size 0 nothing is written.
    const auto put = [&](char c) {
        if (at + 1 < size)
            buffer[at++] = c;
    };
    const auto putText = [&](const char *text) {
        for (; text && *text; ++text)
            put(*text);
    };
    // Digits come out lowest first and are printed in reverse: 0x1a3 is collected as 3, a, 1. The
    // do loop runs once even for 0, which gives "0x0".
    const auto putHex = [&](std::uintptr_t value) {
        char digits[2 * sizeof value];
        std::size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        put('0');
        put('x');
        while (count > 0)
            put(digits[--count]);
    };
    Dl_info info{};
    if (::dladdr(address, &info) != 0 && info.dli_fname && *info.dli_fname) {
        const char *base = info.dli_fname;
        for (const char *c = info.dli_fname; *c; ++c)
            if (*c == '/')
                base = c + 1;
        putText(base);
        put('(');
        if (info.dli_sname && info.dli_saddr) {
            putText(info.dli_sname);
            put('+');
            putHex(reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
        } else {
            // With no symbol known, the offset counts from the module's load address, so it does
            // not depend on where the module was loaded in that run.
            put('+');
            putHex(reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
        }
        put(')');
    } else {
        putText("?(");
        putHex(reinterpret_cast<std::uintptr_t>(address));
        put(')');
    }
    put('\n');
    if (size > 0)
        buffer[at] = '\0';
    return at;
}

QString withoutPaths(const QString &text)
{
    // "/any/folders/name" -> "name": a path starts at a "/" that follows no
    // other path character, and its last piece is kept.
    static const QRegularExpression path(QStringLiteral("(?<![\\w.~:/-])(?:~|\\.{1,2})?(?:/[^/\\s()\\[\\]\"'<>]+)*/([^/\\s()\\[\\]\"'<>]+)"));
    QString out = text;
    // "/usr/lib/libfoo.so" becomes "libfoo.so". The slash in "and/or" follows a word character,
    // fails the look-behind and stays.
    out.replace(path, QStringLiteral("\\1"));
    return out;
}

// install() attaches one handler to each entry through this list. SIGABRT has to stay in it, since
// the note for a terminate without an exception is written by that signal's handler.
const std::vector<int> &fatalSignals()
{
    static const std::vector<int> list = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE, SIGSYS};
    return list;
}

const std::vector<int> &terminationSignals()
{
    static const std::vector<int> list = {SIGTERM, SIGINT, SIGHUP};
    return list;
}

std::size_t writeHeader(int signal, char *buffer, std::size_t size)
{
    static const char prefix[] = "Fatal signal ";
    char digits[16];
    std::size_t count = 0;
    const bool negative = signal < 0;
    // Work in the negative range so that the smallest int has a magnitude too.
    int value = negative ? signal : -signal;
    do {
        // For signal 11 the value is -11: -11 % 10 is -1, so '0' + 1 gives '1', and -1 then gives
        // the second '1'. The result is "Fatal signal 11\n", 16 characters long.
        digits[count++] = static_cast<char>('0' - value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t at = 0;
    const auto put = [&](char c) {
        if (at + 1 < size)
            buffer[at++] = c;
    };
    for (std::size_t i = 0; i + 1 < sizeof prefix; ++i)
        put(prefix[i]);
    if (negative)
        put('-');
    while (count > 0)
        put(digits[--count]);
    put('\n');
    if (size > 0)
        buffer[at] = '\0';
    return at;
}

// Fills the gaps in the setup and copies it into the shared state. The log is settled first
// because the default directory comes from it, and the setup is moved last because the lines
// before still read it.
void configure(Setup setup)
{
    auto &s = state();
    if (!setup.log)
        setup.log = &Log::shared();
    if (setup.directory.isEmpty())
        setup.directory = setup.log->directory();
    if (!setup.product)
        setup.product = InstalledProduct::current();
    if (!setup.defaults)
        setup.defaults = &UserDefaults::shared();
    if (!setup.clock)
        setup.clock = Async::Clock::system();
    s.log = setup.log;
    s.directory = setup.directory;
    s.reportsDirectory = setup.reportsDirectory;
    s.product = setup.product;
    s.defaults = setup.defaults;
    s.clock = setup.clock;
    s.lateCheckDelays = setup.lateCheckDelays;
    s.bootTime = setup.bootTime ? setup.bootTime : std::function<std::optional<QDateTime>()>(&systemBootTime);
    s.setup = std::move(setup);
}

void install() { install(Setup::current()); }

void install(Setup setup)
{
    auto &s = state();
    // markCleanExit() subtracts this reading to get the run's length.
    s.launchUptime = uptimeSeconds();
    configure(std::move(setup));
    const bool running = s.setup.startReporting ? s.setup.startReporting() : false;
    // Started before writeMarker(), which replaces the file that tells of the previous run.
    Async::startVoid(reportPreviousSession());
    writeMarker();
    installTermHandler();
    if (running && ErrorReporting::isRunning() && s.defaults->boolean(testReportKey))
        ErrorReporting::sendTestReport(std::chrono::seconds(5));
    // Our reporting client catches crashes through the same crash note, so the
    // handlers stand whether or not it runs; the next launch reports the note.
    installFallbackHandlers();
    if (s.setup.payloads) {
        // The callback gets its own copy of the folder and the log's address instead of reading
        // the shared state later. The log must therefore outlive the subscription.
        const QString directory = s.directory;
        Log *log = s.log;
        s.setup.payloads->subscribe([directory, log](const QList<DiagnosticPayload> &payloads) {
            MetricsSubscriber::didReceive(payloads, directory, *log);
        });
    }
    s.log->write(Log::Level::notice, Log::Category::app, QStringLiteral("launch"), std::nullopt,
                 {{QStringLiteral("pid"), static_cast<qint64>(QCoreApplication::applicationPid())},
                  {QStringLiteral("arch"), QString::fromLatin1(architecture())},
                  {QStringLiteral("locale"), QLocale::system().name()},
                  {QStringLiteral("bundled"), s.product->isBundled()},
                  {QStringLiteral("reporting"), running}});
}

void writeMarker()
{
    auto &s = state();
    const QDir dir(s.directory);
    Marker marker;
    marker.session = Log::sessionID();
    marker.pid = static_cast<qint32>(::getpid());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Cut to whole seconds, the only form fromJSON() accepts: 12:00:07.850 is stored as 12:00:07.
    marker.startedAt = now.addMSecs(-now.time().msec());
    marker.version = AppInfo::version() + QStringLiteral(" (") + AppInfo::build() + QLatin1Char(')');
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a reader finds the
    // old marker or the complete new one, not half of one.
    QSaveFile file(dir.filePath(markerFileName));
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(marker.toJSON()).toJson(QJsonDocument::Compact));
        file.commit();
    }
    const QByteArray path = QFile::encodeName(dir.filePath(pendingFileName));
    // The strict comparison leaves room for the NUL, so 4095 bytes is the longest path taken. A
    // longer one leaves the buffer and its flag as they were.
    if (static_cast<size_t>(path.size()) < sizeof pendingPath) {
        // Cleared during the copy, so a signal arriving in the middle does not open a half-written
        // path.
        hasPendingPath = 0;
        std::memcpy(pendingPath, path.constData(), static_cast<size_t>(path.size()) + 1);
        hasPendingPath = 1;
    }
}

void noteExitReason(const QString &reason)
{
    auto &s = state();
    if (!s.exitReason)
        s.exitReason = reason;
}

void markCleanExit(const QString &reason)
{
    auto &s = state();
    if (s.exitRecorded)
        return;
    // Set before the work below, so a nested call returns at once and "exit" is logged once.
    s.exitRecorded = true;
    Log *log = s.log ? s.log : &Log::shared();
    const auto uptime = static_cast<qint64>(uptimeSeconds() - s.launchUptime);
    // A reason noted earlier wins over the one passed in. The uptime is cut to whole seconds, so
    // 12.9 is logged as 12.
    log->write(Log::Level::notice, Log::Category::app, QStringLiteral("exit"), std::nullopt,
               {{QStringLiteral("reason"), s.exitReason.value_or(reason)}, {QStringLiteral("uptime_s"), uptime}});
    log->flush();
    const QString directory = s.directory.isEmpty() ? log->directory() : s.directory;
    // The marker goes last: a run that dies while logging or flushing leaves it behind and is
    // still found at the next launch.
    removeMarker(QDir(directory).filePath(markerFileName), Log::sessionID());
}

void removeMarker(const QString &path, const QString &session)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const auto marker = Marker::fromJSON(file.readAll());
        file.close();
        // Another session's marker is kept, as it speaks for a different run. One that cannot be
        // opened or decoded names no session and goes on to the removal below.
        if (marker && marker->session != session)
            return;
    }
    QFile::remove(path);
}

QString shortSession(const QString &session) { return session.left(8); }

void resetForTesting()
{
    auto &s = state();
    s = detail::State();
    detail::resetLateChecks();
    // Without this the signal handler, which stays installed, would still write to the earlier
    // folder's note.
    hasPendingPath = 0;
}

} // namespace CrashReporter
