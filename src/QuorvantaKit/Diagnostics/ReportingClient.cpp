/*
 * Turns events and user feedback into JSON files in a spool folder and posts them one at a time to
 * an endpoint, if one is configured. capture and captureFeedback both end in storeAndQueue, which
 * queues requestUpload on the object's own thread, so they can be called from other threads. A
 * pass goes from runPass through uploadIn to passEnded, which starts another pass if m_again was
 * set or schedules a retry after a failure. Tags, contexts, user and breadcrumbs are shared under
 * m_lock; the upload flags have no lock and belong to the object's thread.
 */
#include "Diagnostics/ReportingClient.h"

#include "Support/HTTP.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <dlfcn.h>
#include <execinfo.h>

namespace {

// Id128 gives 32 hex digits without braces or hyphens, the same form parseEventID returns.
QString newEventID() { return QUuid::createUuid().toString(QUuid::Id128); }

// The calling thread's frames as "module+0xoffset": no paths, so no user or folder names.
QStringList currentStack()
{
    // A stack deeper than 64 frames loses its outermost callers.
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    QStringList out;
    // Frame 0 is this function and frame 1 its caller, unless inlined, so the list starts with the
    // code that asked for the report.
    for (int i = 2; i < count; ++i) {
        Dl_info info{};
        if (::dladdr(frames[i], &info) != 0 && info.dli_fname) {
            QString module = QString::fromLocal8Bit(info.dli_fname);
            module = module.mid(module.lastIndexOf(QLatin1Char('/')) + 1);
            // The load address changes from run to run, the offset does not: a frame at
            // 0x7f0000001234 in a module loaded at 0x7f0000000000 gives "+0x1234".
            const auto offset = reinterpret_cast<quintptr>(frames[i]) - reinterpret_cast<quintptr>(info.dli_fbase);
            out.push_back(module + QStringLiteral("+0x") + QString::number(offset, 16));
        } else {
            out.push_back(QStringLiteral("?+0x") + QString::number(reinterpret_cast<quintptr>(frames[i]), 16));
        }
    }
    return out;
}

// One pass over the spool. All parameters are taken by value or shared pointer because the
// coroutine may still be suspended when the client is gone; a reference could dangle by then.
QCoro::Task<bool> uploadIn(std::shared_ptr<HTTP::Session> session, ReportEndpoint endpoint,
                           std::shared_ptr<ReportSpool> spool, Async::CancelToken token,
                           std::function<void(const QString &, bool)> settled)
{
    // The list is fixed here. A report stored during the pass is not in it and needs another pass,
    // which m_again asks for.
    const QStringList names = spool->pending();
    for (const QString &name : names) {
        if (token.isCancelled())
            co_return false;
        const QByteArray body = spool->read(name);
        if (body.isEmpty()) { // gone meanwhile, or nothing worth sending
            spool->remove(name);
            continue;
        }
        HTTP::Request request;
        request.method = QStringLiteral("POST");
        request.url = endpoint.url;
        request.body = body;
        request.timeoutSeconds = 30;
        request.setHeader("Content-Type", "application/json");
        if (!endpoint.key.isEmpty())
            request.setHeader("X-Quorvanta-Key", endpoint.key.toUtf8());
        int status = 0;
        try {
            const HTTP::Data answer = co_await session->send(request, token);
            status = answer.response.status;
        } catch (...) {
            // The whole pass ends, not just this report: the file stays in the spool and the
            // remaining names are not tried.
            co_return false; // no answer: try again later
        }
        if (status >= 200 && status <= 299) {
            // Removed before the callback runs, so a listener of reportSettled finds the spool
            // already without it.
            spool->remove(name);
            if (settled)
                settled(name, true);
        } else if (status == 408 || status == 429 || status >= 500) {
            co_return false; // the endpoint asks us to come back later
        } else {
            spool->remove(name); // refused for good: sending it again would fail again
            if (settled)
                settled(name, false);
        }
    }
    // A refusal does not fail the pass: three reports answered with 200, 400 and 200 all leave the
    // spool and the result is true. An empty spool gives true as well.
    co_return true;
}

// Holds the clock by shared pointer for as long as the wait lasts, so the clock outlives a client
// destroyed meanwhile.
QCoro::Task<void> sleepFor(std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds delay, Async::CancelToken token)
{
    co_await clock->sleep(delay, token);
}

} // namespace

// Members are initialised in the order the class declares them: m_options must come before
// m_spool, which reads it, and m_token before m_retryToken, its child.
ReportingClient::ReportingClient(Options options, std::shared_ptr<Async::Clock> clock, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_clock(std::move(clock)),
      m_spool(std::make_shared<ReportSpool>(m_options.spoolDirectory, m_options.maxSpoolFiles, m_options.maxSpoolBytes)),
      m_session(std::make_shared<HTTP::Session>()), m_retryToken(m_token.child())
{
    if (m_options.appHangTracking) {
        const auto threshold = static_cast<qint64>(m_options.appHangThresholdSeconds * 1000.0);
        // The fingerprint is the same for every hang, whatever its length; only the message
        // carries the milliseconds.
        m_watchdog = std::make_unique<HangWatchdog>(threshold, this, [this](qint64 ms) {
            ReportEvent event;
            event.level = ReportEvent::Level::error;
            event.message = QStringLiteral("App hanging for at least %1 ms.").arg(ms);
            event.fingerprint = {QStringLiteral("app.hang")};
            event.tags = {{QStringLiteral("cat"), QStringLiteral("app")}, {QStringLiteral("event"), QStringLiteral("app.hang")}};
            capture(std::move(event));
        });
    }
}

ReportingClient::~ReportingClient()
{
    // The watchdog's handler holds a plain this pointer, so it is stopped before the members it
    // uses go away.
    if (m_watchdog)
        m_watchdog->stop();
    m_token.cancel();
}

void ReportingClient::start()
{
    if (m_closed)
        return;
    if (m_watchdog)
        m_watchdog->start();
    // Queued, so start returns first and the pass begins from the event loop.
    QMetaObject::invokeMethod(this, [this] { requestUpload(); }, Qt::QueuedConnection);
}

void ReportingClient::setTag(const QString &key, const QString &value)
{
    std::lock_guard guard(m_lock);
    m_tags.insert(key, value);
}

void ReportingClient::removeTag(const QString &key)
{
    std::lock_guard guard(m_lock);
    m_tags.remove(key);
}

void ReportingClient::setContext(const QString &key, const QVariantMap &value)
{
    std::lock_guard guard(m_lock);
    m_contexts.insert(key, value);
}

void ReportingClient::removeContext(const QString &key)
{
    std::lock_guard guard(m_lock);
    m_contexts.remove(key);
}

QVariantMap ReportingClient::contexts() const
{
    // The guard is released only after the returned copy is made, so the caller gets a consistent
    // snapshot it can read without the lock.
    std::lock_guard guard(m_lock);
    return m_contexts;
}

std::optional<QString> ReportingClient::parseEventID(const QString &text)
{
    QString hex = text.trimmed();
    // Each accepted form is cut down to the next: 38 characters with braces become 36 with
    // hyphens, and those become 32 digits.
    if (hex.size() == 38 && hex.startsWith(QLatin1Char('{')) && hex.endsWith(QLatin1Char('}')))
        hex = hex.mid(1, 36);
    if (hex.size() == 36) {
        // The groups of a UUID are 8-4-4-4-12 digits long, which puts the hyphens at 8, 13, 18 and
        // 23.
        for (const int at : {8, 13, 18, 23})
            if (hex.at(at) != QLatin1Char('-'))
                return std::nullopt;
        // This removes hyphens at other places too, but then fewer than 32 characters remain and
        // the length check refuses the text.
        hex.remove(QLatin1Char('-'));
    }
    if (hex.size() != 32)
        return std::nullopt;
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        // The ASCII ranges are spelled out because QChar's own digit test also accepts digits of
        // other scripts.
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return std::nullopt;
    }
    return hex.toLower();
}

QMap<QString, QString> ReportingClient::tags() const
{
    std::lock_guard guard(m_lock);
    return m_tags;
}

void ReportingClient::setUser(std::optional<ReportEvent::User> user)
{
    std::lock_guard guard(m_lock);
    m_user = std::move(user);
}

std::optional<ReportEvent::User> ReportingClient::user() const
{
    std::lock_guard guard(m_lock);
    return m_user;
}

void ReportingClient::addBreadcrumb(Breadcrumb breadcrumb)
{
    if (m_closed)
        return;
    if (!breadcrumb.timestamp.isValid())
        breadcrumb.timestamp = m_clock->now();
    // The hook runs after the time is set, so it sees a valid one, and before the lock is taken:
    // m_lock is not recursive, so a hook calling setTag under it would deadlock.
    if (m_options.beforeBreadcrumb)
        breadcrumb = m_options.beforeBreadcrumb(std::move(breadcrumb));
    std::lock_guard guard(m_lock);
    m_breadcrumbs.push_back(std::move(breadcrumb));
    // With a limit of 60 the 61st entry pushes out the oldest. A negative limit counts as 0;
    // without that the loop would go on popping from an empty deque.
    while (static_cast<int>(m_breadcrumbs.size()) > std::max(m_options.maxBreadcrumbs, 0))
        m_breadcrumbs.pop_front();
}

QList<Breadcrumb> ReportingClient::breadcrumbs() const
{
    std::lock_guard guard(m_lock);
    return QList<Breadcrumb>(m_breadcrumbs.begin(), m_breadcrumbs.end());
}

std::optional<QString> ReportingClient::capture(ReportEvent event)
{
    if (m_closed)
        return std::nullopt;
    // An id set by the caller is replaced, as are release, dist and environment below; a valid
    // timestamp is kept.
    event.eventID = newEventID();
    if (!event.timestamp.isValid())
        event.timestamp = m_clock->now();
    event.release = m_options.release;
    event.dist = m_options.dist;
    event.environment = m_options.environment;
    {
        // The lock covers only the merge. The stack, the hook and the spool write come after it,
        // so other threads are not held up and the hook may call back into the client.
        std::lock_guard guard(m_lock);
        QMap<QString, QString> tags = m_tags;
        // The event's own tags are inserted over those of the scope, so on the same key the event
        // wins.
        for (auto it = event.tags.cbegin(); it != event.tags.cend(); ++it)
            tags.insert(it.key(), it.value());
        event.tags = std::move(tags);
        if (!event.user)
            event.user = m_user;
        event.breadcrumbs = QList<Breadcrumb>(m_breadcrumbs.begin(), m_breadcrumbs.end());
    }
    if (m_options.attachStacktrace && event.stacktrace.isEmpty())
        event.stacktrace = currentStack();
    if (m_options.beforeSend)
        event = m_options.beforeSend(std::move(event));
    // Read after the hook, so if the hook changed the id, the changed one is returned.
    const QString id = event.eventID;
    if (storeAndQueue(QJsonDocument(event.toJSON()).toJson(QJsonDocument::Compact)).isEmpty())
        return std::nullopt;
    return id;
}

std::optional<QString> ReportingClient::captureFeedback(UserFeedback feedback)
{
    if (m_closed)
        return std::nullopt;
    // Unlike in capture, the hook runs first: it sees what the caller filled in, not the tags,
    // contexts and release added below.
    if (m_options.beforeSendFeedback)
        feedback = m_options.beforeSendFeedback(std::move(feedback));
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("feedback"));
    object.insert(QStringLiteral("event_id"), newEventID());
    object.insert(QStringLiteral("timestamp"), Log::timestamp(m_clock->now()));
    object.insert(QStringLiteral("message"), feedback.message);
    if (feedback.associatedEventID)
        object.insert(QStringLiteral("associated_event_id"), *feedback.associatedEventID);
    if (feedback.name)
        object.insert(QStringLiteral("name"), *feedback.name);
    if (feedback.email)
        object.insert(QStringLiteral("contact_email"), *feedback.email);
    object.insert(QStringLiteral("source"), feedback.source);
    object.insert(QStringLiteral("release"), m_options.release);
    object.insert(QStringLiteral("environment"), m_options.environment);
    {
        // Tags and contexts are read under one lock, so both show the scope at the same moment.
        std::lock_guard guard(m_lock);
        QJsonObject tags;
        for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it)
            tags.insert(it.key(), it.value());
        object.insert(QStringLiteral("tags"), tags);
        if (!m_contexts.isEmpty())
            object.insert(QStringLiteral("contexts"), QJsonObject::fromVariantMap(m_contexts));
    }
    if (!feedback.attachments.isEmpty()) {
        QJsonArray attachments;
        // JSON cannot hold raw bytes, and Base64 turns every 3 bytes into 4 characters: a 3 MB
        // attachment takes 4 MB in the report.
        for (const auto &a : feedback.attachments)
            attachments.append(QJsonObject{{QStringLiteral("filename"), a.filename},
                                           {QStringLiteral("content_type"), a.contentType},
                                           {QStringLiteral("data"), QString::fromLatin1(a.data.toBase64())}});
        object.insert(QStringLiteral("attachments"), attachments);
    }
    const QString name = storeAndQueue(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (name.isEmpty())
        return std::nullopt;
    // The spool name is returned, not the event_id written above, because reportSettled identifies
    // reports by that name.
    return name;
}

QString ReportingClient::storeAndQueue(const QByteArray &json)
{
    const QString name = m_spool->write(json);
    // The write above runs on the calling thread; only the upload request moves to the object's
    // thread, where the upload flags live. Without an endpoint the report just stays in the spool.
    if (!name.isEmpty() && m_options.endpoint)
        QMetaObject::invokeMethod(this, [this] { requestUpload(); }, Qt::QueuedConnection);
    return name;
}

void ReportingClient::requestUpload()
{
    // While a retry waits, new reports start no pass of their own but go out with the retry.
    // Otherwise a stream of events would defeat the back-off.
    if (m_closed || !m_options.endpoint || m_retryScheduled)
        return;
    if (m_uploading) {
        // One flag is enough for any number of requests: the next pass lists the whole spool
        // again.
        m_again = true;
        return;
    }
    runPass();
}

void ReportingClient::runPass()
{
    if (m_closed || !m_options.endpoint)
        return;
    // Set before the start, because a pass that ends quickly may reach passEnded, which clears the
    // flag, before this method returns.
    m_uploading = true;
    m_again = false;
    // The pointer turns null when the client is destroyed, so a late callback does nothing.
    QPointer<ReportingClient> self(this);
    std::function<void(Async::Result<bool>)> done = [self](Async::Result<bool> result) {
        // A pass that ended with an exception counts as failed, just like one that returned false.
        if (self)
            self->passEnded(result.ok() && *result.value);
    };
    std::function<void(const QString &, bool)> settled = [self](const QString &name, bool accepted) {
        if (self)
            emit self->reportSettled(name, accepted);
    };
    Async::start<bool>(uploadIn(m_session, *m_options.endpoint, m_spool, m_token, std::move(settled)), std::move(done));
}

void ReportingClient::passEnded(bool delivered)
{
    // Cleared before anything else, since runPass below sets it again for a follow-up pass.
    m_uploading = false;
    if (delivered) {
        m_failures = 0;
        if (m_again && !m_closed)
            runPass();
    } else {
        // Nothing is lost by dropping the request: the pass after the back-off reads all pending
        // files anyway.
        m_again = false;
        ++m_failures;
        if (!m_closed)
            scheduleRetry();
    }
    // Emitted after each pass, last of all, when m_uploading already tells whether another one has
    // begun. Waiting code must check that flag and not take the signal as the end.
    emit uploadFinished(delivered);
}

std::chrono::milliseconds ReportingClient::backoff(int failures)
{
    using namespace std::chrono;
    // One failure gives 30 s, two give 60 s, seven give 30 * 64 = 1920 s, and eight would give
    // 3840 s but are cut to an hour. The clamp also keeps the shift small for any count.
    const int doublings = std::clamp(failures - 1, 0, 7);
    return std::min<milliseconds>(seconds(30) * (1 << doublings), hours(1));
}

void ReportingClient::scheduleRetry()
{
    m_retryToken.cancel();
    m_retryToken = m_token.child();
    m_retryScheduled = true;
    QPointer<ReportingClient> self(this);
    // The callback keeps its own copy of the token, since m_retryToken may belong to a later retry
    // by the time the sleep ends.
    const Async::CancelToken token = m_retryToken;
    std::function<void(std::exception_ptr)> done = [self, token](std::exception_ptr error) {
        if (!self || error || token.isCancelled())
            return;
        self->retryNow();
    };
    Async::startVoid(sleepFor(m_clock, backoff(m_failures), token), std::move(done));
}

void ReportingClient::retryNow()
{
    // Must be cleared first: requestUpload returns at once while it is set.
    m_retryScheduled = false;
    requestUpload();
}

QCoro::Task<bool> ReportingClient::upload()
{
    // The client may be destroyed while this coroutine is suspended, so after a wait the members
    // are reached only through this pointer.
    QPointer<ReportingClient> self(this);
    if (m_closed || !m_options.endpoint)
        co_return false;
    m_retryToken.cancel();
    m_retryScheduled = false;
    // A running pass listed its files earlier and may miss newer ones, so a further pass is asked
    // for.
    if (m_uploading)
        m_again = true;
    else
        runPass();
    const Async::CancelToken never;
    while (self && self->m_uploading)
        co_await Async::waitForSignal(self.data(), &ReportingClient::uploadFinished, never);
    co_return self && self->m_failures == 0 && self->m_spool->pending().isEmpty();
}

bool ReportingClient::flush(std::chrono::milliseconds timeout)
{
    if (m_closed || !m_options.endpoint)
        return false;
    if (QThread::currentThread() != thread())
        return false; // only the main thread drives uploads
    m_retryToken.cancel();
    m_retryScheduled = false;
    if (m_uploading)
        m_again = true;
    else
        runPass();
    // The pass may already be over here. Its signal would then have been missed, and the loop
    // would run for the full timeout.
    if (m_uploading) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The loop is the context object, so the connection ends with it and the captured
        // reference is not used afterwards.
        connect(this, &ReportingClient::uploadFinished, &loop, [this, &loop] {
            if (!m_uploading)
                loop.quit();
        });
        limit.start(timeout);
        loop.exec();
    }
    // After a timeout m_uploading is still set, so the result is false while the pass itself goes
    // on.
    return !m_uploading && m_failures == 0 && m_spool->pending().isEmpty();
}

void ReportingClient::close()
{
    // The exchange lets exactly one call through; later calls return here.
    if (m_closed.exchange(true))
        return;
    if (m_watchdog)
        m_watchdog->stop();
    m_retryToken.cancel();
    m_retryScheduled = false;
    m_token.cancel();
    m_token = Async::CancelToken();
    m_spool->clear();
}

void ReportingClient::pauseAppHangTracking()
{
    // The watchdog exists only when hang tracking was switched on in the options.
    if (m_watchdog)
        m_watchdog->pause();
}

void ReportingClient::resumeAppHangTracking()
{
    if (m_watchdog)
        m_watchdog->resume();
}
