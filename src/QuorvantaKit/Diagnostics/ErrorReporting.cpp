/*
 * Connects the app's log to a reporting client. start checks the conditions, builds the client and
 * installs forward as the log's reporter hook; from then on entries up to warning, debug aside,
 * become breadcrumbs, while errors and faults become events unless the throttle refuses them. The
 * client, log, clock and throttle are shared under one mutex, with an atomic flag telling whether
 * reporting is on. stop takes the hook away before it closes the client, and start can then
 * install a new one.
 */
#include "Diagnostics/ErrorReporting.h"

#include "Diagnostics/InstalledProduct.h"
#include "Support/AppInfo.h"

#include <QDir>

#include <atomic>
#include <mutex>

namespace {

// Read without stateLock, so code that sees true must still check that there is a client.
std::atomic<bool> running{false};
std::mutex stateLock; // guards the pointers below
// Never destroyed: the client and its watchdog thread must outlive static
// destruction at exit, when late log entries may still reach them.
std::shared_ptr<ReportingClient> &clientSlot()
{
    static auto *slot = new std::shared_ptr<ReportingClient>();
    return *slot;
}
// Not owned: the log must outlive its use here.
Log *currentLog = nullptr;
std::shared_ptr<Async::Clock> currentClock;
// Made on first use and kept through stop and start, so a restart does not forget what was already
// let through. Only resetForTesting drops it.
std::unique_ptr<Throttle> currentThrottle;

// The outcome of the last "reporting.test" event, handed from the log's writer to the sender.
std::mutex testLock;
// Empty until forward has settled the test entry; sendTestReport takes an empty value as not
// stored.
std::optional<bool> testOutcome;

const QString kTestEvent = QStringLiteral("reporting.test");

// Scrubs the string values; numbers, Booleans and other types keep their value and type.
QVariantMap scrubbedExtra(const QVariantMap &extra)
{
    QVariantMap out;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            out.insert(it.key(), Log::scrub(it.value().toString()));
        else
            out.insert(it.key(), it.value());
    }
    return out;
}

Breadcrumb::Level eventLevel(Log::Level level)
{
    return level == Log::Level::fault ? Breadcrumb::Level::fatal : Breadcrumb::Level::error;
}

} // namespace

namespace ErrorReporting {

Environment Environment::current()
{
    Environment env;
    env.runningTests = Log::isRunningTests();
    env.bundled = InstalledProduct::current()->isBundled();
    env.enabledInSettings = isEnabledInSettings();
    env.dsn = AppInfo::reportingDSN();
    env.log = &Log::shared();
    env.spoolDirectory = QDir(AppInfo::supportDirectory()).filePath(spoolFolderName);
    env.clock = Async::Clock::system();
    return env;
}

bool start() { return start(Environment::current()); }

// Returns false before touching any shared state if this is a test run, the app is not bundled,
// the user has switched reporting off, or the DSN is missing or does not parse.
bool start(Environment env)
{
    if (env.runningTests || !env.bundled || !env.enabledInSettings || !env.dsn)
        return false;
    const auto endpoint = ReportEndpoint::parse(*env.dsn);
    if (!endpoint)
        return false;
    if (!env.log)
        env.log = &Log::shared();
    if (!env.clock)
        env.clock = Async::Clock::system();

    ReportingClient::Options options;
    options.endpoint = endpoint;
    options.release = QStringLiteral("quorvanta@") + AppInfo::version() + QLatin1Char('+') + AppInfo::build();
    options.dist = AppInfo::build();
    options.environment = QStringLiteral("production");
    options.appHangTracking = true;
    options.appHangThresholdSeconds = env.appHangThresholdSeconds;
    options.attachStacktrace = true;
    options.maxBreadcrumbs = 60;
    options.beforeBreadcrumb = &scrubBreadcrumb;
    options.beforeSend = &sanitize;
    options.beforeSendFeedback = [](ReportingClient::UserFeedback feedback) {
        feedback.message = Log::scrub(feedback.message);
        return feedback;
    };
    options.spoolDirectory = env.spoolDirectory;

    auto client = std::make_shared<ReportingClient>(options, env.clock);
    client->setTag(QStringLiteral("session"), Log::sessionID());
    client->setTag(QStringLiteral("linux"), Log::osVersion());
    {
        std::lock_guard guard(stateLock);
        clientSlot() = client;
        currentLog = env.log;
        currentClock = env.clock;
    }
    // Set after the client is in its slot and before the hook is installed: forward drops entries
    // while this is false or the slot is empty.
    running = true;
    env.log->setReporter(&forward); // replaces any hook, under the log's lock
    client->start();
    return true;
}

bool isRunning() { return running.load(); }

// Reporting is on unless switched off: a missing value counts as on, and only a Boolean false or
// the text "false", in any case and with spaces around it, turns it off.
bool isEnabledInSettings(const UserDefaults &defaults)
{
    const auto value = defaults.value(telemetryKey);
    if (!value)
        return true;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    // The settings file keeps Booleans as text.
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString().trimmed().toLower();
        if (text == QLatin1String("false"))
            return false;
    }
    return true;
}

void setUser(std::optional<QString> email)
{
    if (!running)
        return;
    const auto reporter = client();
    if (!reporter)
        return;
    if (!email) {
        reporter->setUser(std::nullopt);
        return;
    }
    ReportEvent::User user;
    user.id = Log::ref(email->toLower());
    const QStringList parts = email->split(QLatin1Char('@'), Qt::SkipEmptyParts);
    const QString domain = parts.isEmpty() ? QString() : parts.last();
    user.data.insert(QStringLiteral("domain"), domain);
    reporter->setUser(user);
}

// Four parts that decide which events belong together. The message is left out, so entries that
// differ only in wording stay in one group. The last part is the first code present, in the order
// listed: event sync.failed with error.type timeout and http.status 503 ends in sync.failed,
// timeout, 503. Missing parts stay as empty strings to keep the positions fixed.
QStringList fingerprint(const Log::Entry &entry)
{
    const auto field = [&](const QString &key) -> std::optional<QString> {
        if (entry.fields && entry.fields->contains(key))
            return entry.fields->value(key);
        return std::nullopt;
    };
    QString fourth;
    for (const QString &key : {QStringLiteral("http.status"), QStringLiteral("url.code"), QStringLiteral("slack.code")}) {
        if (const auto value = field(key)) {
            fourth = *value;
            break;
        }
    }
    return {Log::rawValue(entry.cat), entry.event, field(QStringLiteral("error.type")).value_or(QString()), fourth};
}

// The log's hook. It copies the client and clock and lets go of stateLock at once, because
// throttle() below locks the same non-recursive mutex and would otherwise deadlock.
void forward(const Log::Entry &entry)
{
    std::shared_ptr<ReportingClient> reporter;
    std::shared_ptr<Async::Clock> clock;
    {
        std::lock_guard guard(stateLock);
        reporter = clientSlot();
        clock = currentClock;
    }
    const bool isTest = entry.event == kTestEvent;
    // Each exit an error-level entry can take must call this, or sendTestReport could not tell a
    // refusal from an entry that never arrived.
    const auto settleTest = [&](bool stored) {
        if (isTest) {
            std::lock_guard guard(testLock);
            testOutcome = stored;
        }
    };
    if (!running || !reporter || reporter->isClosed()) {
        settleTest(false);
        return;
    }
    switch (entry.level) {
    case Log::Level::debug:
        return;
    case Log::Level::info:
    case Log::Level::notice:
    case Log::Level::warning: {
        Breadcrumb crumb;
        crumb.level = entry.level == Log::Level::warning ? Breadcrumb::Level::warning : Breadcrumb::Level::info;
        crumb.category = Log::rawValue(entry.cat);
        crumb.message = entry.event;
        if (entry.fields)
            crumb.data = *entry.fields;
        reporter->addBreadcrumb(std::move(crumb));
        return;
    }
    case Log::Level::error:
    case Log::Level::fault:
        break;
    }
    const QStringList fp = fingerprint(entry);
    // Entries with the same fingerprint share one throttle key. A refused entry is dropped, not
    // kept as a breadcrumb.
    if (!throttle().allow(fp.join(QLatin1Char('|')), clock ? clock->now() : QDateTime::currentDateTimeUtc())) {
        settleTest(false);
        return;
    }
    ReportEvent event;
    event.level = eventLevel(entry.level);
    QString text = Log::rawValue(entry.cat) + QLatin1Char('.') + entry.event;
    if (entry.msg)
        text += QStringLiteral(": ") + *entry.msg;
    event.message = text;
    event.fingerprint = fp;
    event.tags.insert(QStringLiteral("cat"), Log::rawValue(entry.cat));
    event.tags.insert(QStringLiteral("event"), entry.event);
    if (entry.fields) {
        // These three become tags as well; the full set of fields goes into extra below.
        for (const QString &key : {QStringLiteral("op"), QStringLiteral("http.status"), QStringLiteral("error.type")})
            if (entry.fields->contains(key))
                event.tags.insert(key, entry.fields->value(key));
        QVariantMap extra;
        for (auto it = entry.fields->cbegin(); it != entry.fields->cend(); ++it)
            extra.insert(it.key(), it.value());
        event.extra = extra;
    }
    settleTest(reporter->capture(std::move(event)).has_value());
}

// Last step before an event is sent: drops the host name, the request and the user's address, name
// and IP, then scrubs the free text. The user's id and domain set by setUser remain.
ReportEvent sanitize(ReportEvent event)
{
    event.serverName.reset();
    if (event.user) {
        event.user->ipAddress.reset();
        event.user->email.reset();
        event.user->username.reset();
    }
    event.request.reset();
    if (event.message)
        event.message = Log::scrub(*event.message);
    for (auto &exception : event.exceptions)
        exception.value = Log::scrub(exception.value);
    for (auto &crumb : event.breadcrumbs)
        crumb.message = Log::scrub(crumb.message);
    if (event.extra)
        event.extra = scrubbedExtra(*event.extra);
    return event;
}

Breadcrumb scrubBreadcrumb(Breadcrumb breadcrumb)
{
    breadcrumb.message = Log::scrub(breadcrumb.message);
    return breadcrumb;
}

// The lock covers only the creation. The reference stays valid after it is released, until
// resetForTesting destroys the object.
Throttle &throttle()
{
    std::lock_guard guard(stateLock);
    if (!currentThrottle)
        currentThrottle = std::make_unique<Throttle>(600.0);
    return *currentThrottle;
}

// Pauses hang tracking through its first callback and resumes it through the second. Both look the
// client up when called, so the one static guard keeps working after a stop and a new start.
ModalHangGuard &modalGuard()
{
    static ModalHangGuard guard(
        [] {
            if (!running)
                return;
            if (const auto reporter = client())
                reporter->pauseAppHangTracking();
        },
        [] {
            if (!running)
                return;
            if (const auto reporter = client())
                reporter->resumeAppHangTracking();
        });
    return guard;
}

// Returns a shared owner, so the client lives on in the caller's hands even if the slot is emptied
// meanwhile. After stop this is still the closed client.
std::shared_ptr<ReportingClient> client()
{
    std::lock_guard guard(stateLock);
    return clientSlot();
}

// Unhooks the log first, so that no new entries are routed to a client being closed. Both calls
// are made without stateLock, which forward also takes.
void stop()
{
    std::shared_ptr<ReportingClient> reporter;
    Log *log = nullptr;
    {
        std::lock_guard guard(stateLock);
        reporter = clientSlot();
        log = currentLog;
    }
    if (log)
        log->clearReporter();
    if (reporter)
        reporter->close();
    running = false;
}

bool flush(std::chrono::milliseconds timeout)
{
    const auto reporter = client();
    if (!running || !reporter)
        return false;
    return reporter->flush(timeout);
}

// Sends a test through the same path as a real error: log, forward, throttle, client. stored is
// false when any of these refuses it, and delivery is tried only for a stored event.
TestReport sendTestReport(std::chrono::milliseconds timeout)
{
    TestReport report;
    Log *log = nullptr;
    {
        std::lock_guard guard(stateLock);
        log = currentLog;
    }
    if (!running || !log)
        return report;
    {
        // Clears the outcome of an earlier test, which could otherwise be taken for this one's.
        std::lock_guard guard(testLock);
        testOutcome.reset();
    }
    // Synchronous: the event exists (or was refused) before the flush below runs.
    log->write(Log::Level::error, Log::Category::app, kTestEvent, std::nullopt, {{QStringLiteral("note"), testNote}}, true);
    {
        std::lock_guard guard(testLock);
        report.stored = testOutcome.value_or(false);
        testOutcome.reset();
    }
    if (report.stored)
        report.delivered = flush(timeout);
    return report;
}

void resetForTesting()
{
    // Called before locking, because stop takes stateLock itself.
    stop();
    std::lock_guard guard(stateLock);
    clientSlot().reset();
    currentLog = nullptr;
    currentClock.reset();
    currentThrottle.reset();
}

} // namespace ErrorReporting
