#include "CrashChild.h"

#include "Diagnostics/CrashReporter.h"
#include "Diagnostics/ErrorReporting.h"
#include "Services/Search/SearchIndex.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace QuorvantaTest;

namespace {

class BundledProduct final : public InstalledProduct {
public:
    bool isBundled() const override { return true; }
    Location location() const override { return Location::installed; }
};

void throwOnLogThread() { throw std::runtime_error("thrown on the log's writer"); }
void (*volatile thrower)() = &throwOnLogThread;

} // namespace

// Not a test of its own: the body of a child process started by the crash tests.
TEST(CrashChild, DISABLED_Run)
{
    const QByteArray mode = qgetenv("QV_CRASH_CHILD");
    const QString directory = qEnvironmentVariable("QV_CRASH_DIR");
    if (mode.isEmpty() || directory.isEmpty())
        GTEST_SKIP() << "runs only as a crash child";

    auto *log = new Log(directory, 2000000, 5, std::make_shared<CapturingSystemSink>());
    CrashReporter::Setup setup;
    setup.log = log;
    setup.directory = directory;
    setup.product = std::make_shared<BundledProduct>();
    setup.defaults = new UserDefaults(QDir(directory).filePath(QStringLiteral("child-settings.conf")));
    const QString endpoint = qEnvironmentVariable("QV_CRASH_ENDPOINT");
    setup.startReporting = [=] {
        if (endpoint.isEmpty())
            return false;
        ErrorReporting::Environment env;
        env.bundled = true;
        env.dsn = endpoint;
        env.log = log;
        env.spoolDirectory = QDir(directory).filePath(QStringLiteral("reports"));
        env.appHangThresholdSeconds = 600;
        return ErrorReporting::start(env);
    };
    if (mode == "term-index")
        setup.beforeTermination = CrashReporter::Setup::current().beforeTermination;
    CrashReporter::install(setup);
    log->flush();

    if (mode == "segv") {
        // A real fault on an unmapped page; not through a null pointer, which
        // the undefined-behaviour checker would stop before the fault.
        volatile std::uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int *>(nowhere) = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "exception") {
        std::thread([] { throw std::runtime_error("boom with token=hunter2 for ann@example.com"); }).join();
    } else if (mode == "logthread") {
        log->setReporter([](const Log::Entry &entry) {
            if (entry.event == QLatin1String("explode"))
                [] () noexcept { thrower(); }();
        });
        log->write(Log::Level::error, Log::Category::app, QStringLiteral("explode"));
        log->flush();
    } else if (mode == "term" || mode == "term-index") {
        if (mode == "term-index") {
            qputenv("XDG_DATA_HOME", QFile::encodeName(directory));
            SearchIndex::Doc doc;
            doc.id = QStringLiteral("m:1");
            doc.title = QStringLiteral("Quarterly plan with Ann");
            doc.at = QDateTime::currentDateTimeUtc();
            await(SearchIndex::shared()->upsert({doc}));
        }
        // What listens for the application's end (an open note editor saving
        // its text) runs before the process goes.
        const QString quitMark = directory + QStringLiteral("/about-to-quit");
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [quitMark] {
            QFile file(quitMark);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write("saved\n");
            file.close();
            // A listener that takes a while (an editor's save waiting for the
            // disk): a signal sent meanwhile arrives during the end.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // As the application's delegate does on every end.
            CrashReporter::markCleanExit(QStringLiteral("quit"));
        });
        const int ready = qEnvironmentVariableIntValue("QV_CRASH_READY_FD");
        [[maybe_unused]] const ssize_t n = ::write(ready, "r", 1);
        QCoreApplication::exec();
    }
    ::_exit(3); // not reached in any mode
}

namespace QuorvantaTest {

namespace {

ChildOutcome runChild(const QString &mode, const QString &directory, const std::optional<QString> &endpoint,
                      const std::vector<int> &sent, bool duringFirst)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return {};
    std::vector<std::string> env;
    // Under AddressSanitizer the child's own fatal-signal handling must run,
    // not the sanitizer's report-and-exit.
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0)
            sanitizer = entry + ":";
        else if (entry.rfind("QV_CRASH_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back(sanitizer + "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0");
    env.push_back("QV_CRASH_CHILD=" + mode.toStdString());
    env.push_back("QV_CRASH_DIR=" + QFile::encodeName(directory).toStdString());
    env.push_back("QV_CRASH_READY_FD=" + std::to_string(ready[1]));
    if (endpoint)
        env.push_back("QV_CRASH_ENDPOINT=" + endpoint->toStdString());
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    std::string filter = "--gtest_filter=CrashChild.DISABLED_Run";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char *> argv = {const_cast<char *>(program.c_str()), filter.data(), disabled.data(), nullptr};

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    ::close(ready[1]);
    ChildOutcome outcome;
    if (spawned != 0) {
        ::close(ready[0]);
        return outcome;
    }
    if (mode.startsWith(QLatin1String("term"))) {
        pollfd p{ready[0], POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1) {
            ::kill(pid, SIGKILL);
        } else {
            for (std::size_t i = 0; i < sent.size(); ++i) {
                if (i == 1 && duringFirst) {
                    const QString quitMark = directory + QStringLiteral("/about-to-quit");
                    for (int waited = 0; waited < 30000 && !QFile::exists(quitMark); waited += 5)
                        ::poll(nullptr, 0, 5);
                }
                ::kill(pid, sent[i]);
            }
        }
    }
    ::close(ready[0]);
    // The child ends by itself; a hung child is killed after 60 s so the test reports it.
    int status = 0;
    for (int waited = 0;; waited += 10) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (waited >= 60000) {
            outcome.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::poll(nullptr, 0, 10);
    }
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signalled = true;
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

} // namespace

ChildOutcome runCrashChild(const QString &mode, const QString &directory, const std::optional<QString> &endpoint)
{
    return runChild(mode, directory, endpoint, {SIGTERM}, false);
}

ChildOutcome runTerminatedChild(const QString &directory, const std::vector<int> &sent, bool duringFirst)
{
    return runChild(QStringLiteral("term"), directory, std::nullopt, sent, duringFirst);
}

} // namespace QuorvantaTest
