/*
 * Remembers the visible screen in memory and carries the user's verdicts outwards, either through
 * the reporting client or as a mailto: address handed to the desktop. Written feedback moves in
 * steps: send() stores an item in the client's spool and returns a handle, deliver() follows it
 * until the endpoint answers or the wait passes, and withdraw() takes it back so that sendByMail()
 * can replace it without a duplicate. A rating needs one step, since rate() captures an event and
 * keeps no handle. The screen kept by setScreen() is shared: rate() tags its event with it, and
 * send() restores it after borrowing the tag.
 */
#include "Diagnostics/Feedback.h"

#include "Diagnostics/Diagnostics.h"
#include "Diagnostics/ErrorReporting.h"
#include "Diagnostics/ReportingClient.h"
#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Support/TextCut.h"

#include <QTimer>
#include <QUrlQuery>
#include <QVariantMap>

namespace {

// Must stand before currentScreen, which copies it: objects in one source file are initialized
// from top to bottom.
const QString kLaunchScreen = QStringLiteral("launch");
const QString kScreenTag = QStringLiteral("screen");
const QString kFeatureTag = QStringLiteral("feature");
const QString kFeedbackContext = QStringLiteral("feedback_context");
const int kDiagnosticsLines = 300;

// Main thread only, memory only.
QString currentScreen = kLaunchScreen;
QMap<QString, QString> currentFields;
// Not owned. log() dereferences it on each call, so a test passes nullptr to setLogForTesting()
// before its own log goes away.
Log *testLog = nullptr;

Log &log() { return testLog ? *testLog : Log::shared(); }

// The reporting client while error reporting runs.
std::shared_ptr<ReportingClient> runningClient()
{
    if (!ErrorReporting::isRunning())
        return nullptr;
    // The shared pointer keeps the client alive while the caller works with it, even if reporting
    // stops meanwhile. A closed client counts as none.
    auto client = ErrorReporting::client();
    if (!client || client->isClosed())
        return nullptr;
    return client;
}

QVariantMap variantFields(const QMap<QString, QString> &fields)
{
    QVariantMap out;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// A recipient that can stand as the path of a mailto: address.
bool isUsableAddress(const QString &address)
{
    // Exactly one "@" with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" do not.
    if (address.isEmpty() || address.count(QLatin1Char('@')) != 1 || address.startsWith(QLatin1Char('@'))
        || address.endsWith(QLatin1Char('@')))
        return false;
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
        // In a URL "?" starts the query and "#" the fragment, so an address with such a delimiter
        // is refused rather than escaped.
        if (c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('/') || c == QLatin1Char('&'))
            return false;
    }
    return true;
}

// Cancels `token` once the clock has waited `wait`; ends early when the token is cancelled.
QCoro::Task<void> cancelAfter(std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds wait, Async::CancelToken token)
{
    // deliver() starts this without awaiting it, so an exception from the sleep ends here. The
    // token then needs no cancelling from this side.
    try {
        co_await clock->sleep(wait, token);
    } catch (...) {
        co_return;
    }
    token.cancel();
}

// Runs an upload pass now, also when the client waits out a back-off.
QCoro::Task<void> uploadNow(std::shared_ptr<ReportingClient> client)
{
    // The pointer is a by-value parameter and lives in the coroutine's frame, which keeps the
    // client alive until the pass ends.
    co_await client->upload();
}

// Every byte outside the unreserved characters percent-encoded, so that no
// mail program reads "+", "&" or "=" of the text as a delimiter.
QString encoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

namespace Feedback {

QString screen() { return currentScreen; }
QMap<QString, QString> screenFields() { return currentFields; }

void setScreen(const QString &screen, const QMap<QString, QString> &fields)
{
    // The same screen with other fields still counts as a change and is logged again.
    if (screen == currentScreen && fields == currentFields)
        return;
    currentScreen = screen;
    currentFields = fields;
    Log::Fields logged = variantFields(fields);
    // A field already named "screen" wins in the log entry, while the client's tag below takes the
    // argument.
    if (!logged.contains(kScreenTag))
        logged.insert(kScreenTag, screen);
    log().write(Log::Level::info, Log::Category::ui, QStringLiteral("screen"), std::nullopt, logged);
    if (const auto client = runningClient())
        client->setTag(kScreenTag, screen);
}

std::optional<QString> rate(const FeedbackContext &context, bool good, UserDefaults &defaults)
{
    // Read before the flag is written; in the opposite order no rating would count as the first.
    const bool first = !defaults.boolean(hasRatedKey);
    defaults.set(hasRatedKey, true);
    const QString rating = good ? QStringLiteral("up") : QStringLiteral("down");

    // The context's own fields win over the three added here. With a field rating=x and a
    // thumbs-up, the log says rating=x, while the event's tag below still says "up".
    Log::Fields logged = variantFields(context.fields);
    for (const auto &[key, value] : {std::pair{kFeatureTag, context.feature}, std::pair{QStringLiteral("rating"), rating},
                                     std::pair{QStringLiteral("first"), first ? QStringLiteral("true") : QStringLiteral("false")}})
        if (!logged.contains(key))
            logged.insert(key, value);
    log().write(Log::Level::info, Log::Category::ui, QStringLiteral("rating"), std::nullopt, logged);

    const auto client = runningClient();
    // Without a client the stored flag and the log entry remain; only the event and its identifier
    // are absent.
    if (!client)
        return std::nullopt;
    ReportEvent event;
    event.level = ReportEvent::Level::info;
    event.message = QStringLiteral("rating.") + context.feature + QStringLiteral(": ")
        + (good ? QStringLiteral("\U0001F44D") : QStringLiteral("\U0001F44E"));
    // Feature and rating are both part of the fingerprint, so thumbs up and thumbs down for one
    // feature form two groups.
    event.fingerprint = {QStringLiteral("rating"), context.feature, rating};
    event.tags = {{kFeatureTag, context.feature}, {QStringLiteral("rating"), rating}, {kScreenTag, currentScreen}};
    event.extra = variantFields(context.fields);
    // The identifier can come back through FeedbackContext::ratingEventID, which send() parses to
    // tie written feedback to this rating.
    return client->capture(std::move(event));
}

bool reportingRuns() { return runningClient() != nullptr; }

std::optional<SpoolItem> send(const QString &message, const std::optional<QString> &email, const FeedbackContext &context,
          bool attachDiagnostics, const QList<QByteArray> &screenshots)
{
    const auto client = runningClient();
    if (!client)
        return std::nullopt;

    QList<ReportingClient::Attachment> attachments;
    // Made from the log that this code writes to, a test's log included, and before
    // "feedback.sent" is written, so the report cannot contain that entry.
    if (attachDiagnostics)
        attachments.push_back({QStringLiteral("diagnostics.txt"), QStringLiteral("text/plain"),
                               Diagnostics::report(kDiagnosticsLines, UserDefaults::shared(), log()).toUtf8()});
    qint64 screenshotBytes = 0;
    // Names count from 1 in display order: index 0 becomes "screenshot-1.jpg".
    for (qsizetype i = 0; i < screenshots.size(); ++i) {
        attachments.push_back({QStringLiteral("screenshot-%1.jpg").arg(i + 1), QStringLiteral("image/jpeg"), screenshots.at(i)});
        screenshotBytes += screenshots.at(i).size();
    }

    ReportingClient::UserFeedback item;
    item.message = message;
    item.email = email;
    item.source = ReportingClient::feedbackSourceCustom;
    if (context.ratingEventID)
        item.associatedEventID = ReportingClient::parseEventID(*context.ratingEventID);
    item.attachments = attachments;

    // Tags and context belong to the client, not to the item, so they are set just before the
    // capture and undone after it. A return between the two would leave them on later reports.
    // During the capture "screen" carries the feature, not the visible screen.
    client->setTag(kFeatureTag, context.feature);
    client->setTag(kScreenTag, context.feature);
    client->setContext(kFeedbackContext, variantFields(context.fields));
    const std::optional<QString> stored = client->captureFeedback(std::move(item));
    if (stored) {
        // The log gets the message's length, never its text, and only whether an address was
        // given. Kilobytes are rounded down: 1023 bytes log as 0 and 2500 as 2.
        log().write(Log::Level::info, Log::Category::ui, QStringLiteral("feedback.sent"), std::nullopt,
                    {{kFeatureTag, context.feature},
                     {QStringLiteral("chars"), static_cast<qint64>(TextCut::characterCount(message))},
                     {QStringLiteral("email"), email.has_value()},
                     {QStringLiteral("diagnostics"), attachDiagnostics},
                     {QStringLiteral("rating"), context.ratingEventID.has_value()},
                     {QStringLiteral("screenshots"), static_cast<qint64>(screenshots.size())},
                     {QStringLiteral("screenshot_kb"), screenshotBytes / 1024}});
    }
    // Runs whether or not the item was stored, hence its place before the return for a refused
    // item.
    client->removeTag(kFeatureTag);
    client->setTag(kScreenTag, currentScreen);
    client->removeContext(kFeedbackContext);
    // An item the client could not keep (its spool refused it) was not sent:
    // reporting it as sent would lose the user's words, so the mail fallback takes over.
    if (!stored)
        return std::nullopt;
    // The handle refers to the client weakly, so holding one does not keep the client alive.
    return SpoolItem{client, *stored, context.feature};
}

QCoro::Task<bool> deliver(SpoolItem item, std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds wait,
                          Async::CancelToken token)
{
    // From here the coroutine shares ownership of the client. Both early ends return false without
    // touching the spool or writing a log entry.
    const auto client = item.client.lock();
    if (!client || token.isCancelled())
        co_return false;
    // What the endpoint said of the item, once it said it.
    auto settled = std::make_shared<std::optional<bool>>();
    const QString name = item.name;
    // Connected before the first suspension, so an answer on the next turn of the event loop is
    // not missed. The client settles other items too, hence the comparison by name. The lambda
    // holds its own copies and does not depend on this coroutine's frame.
    const auto connection = QObject::connect(client.get(), &ReportingClient::reportSettled, client.get(),
                                             [settled, name](const QString &settledName, bool accepted) {
                                                 if (settledName == name)
                                                     *settled = accepted;
                                             });
    // Cancelling the child leaves the caller's token alone. That is how the code below tells a
    // passed wait, which withdraws the item, from a caller who gave up, which does not.
    const Async::CancelToken waiting = token.child();
    if (!clock)
        clock = Async::Clock::system();
    // One timer bounds the whole loop, not each pass: with a wait of 10 seconds and passes of 4
    // seconds, the third pass is cut short.
    Async::startVoid(cancelAfter(clock, wait, waiting));
    // The client uploads the item on the next turn of the event loop; one
    // waiting out a back-off after earlier failures is asked to try now.
    QTimer::singleShot(0, client.get(), [client, waiting] {
        // If deliver() has finished by then, the token is already cancelled and no extra pass is
        // forced.
        if (!waiting.isCancelled() && client->retryScheduled())
            Async::startVoid(uploadNow(client));
    });
    bool failedPass = false;
    // uploadFinished tells that a pass ended, not what became of this item, so the conditions are
    // checked again after each pass. An item that left the spool without an answer also ends the
    // loop and counts as not delivered.
    while (!settled->has_value() && !failedPass && client->spool().pending().contains(name)) {
        try {
            co_await Async::waitForSignal(client.get(), &ReportingClient::uploadFinished, waiting);
        } catch (...) {
            break; // waited long enough, or the caller gave up
        }
        if (token.isCancelled())
            break;
        // One failed pass is enough to stop; waiting through the client's back-off would only
        // delay the mail fallback.
        failedPass = client->failures() > 0;
    }
    // Ends cancelAfter() when the answer came before the time was up, and disarms the queued
    // upload if it has not run yet.
    waiting.cancel();
    QObject::disconnect(connection);
    // Must come before the withdrawal below, because after a cancellation the caller decides what
    // happens to the item.
    if (token.isCancelled())
        co_return false;
    // No answer counts as a refusal: after a timeout the value is empty, which gives false, and
    // the item is withdrawn.
    const bool delivered = settled->value_or(false);
    if (!delivered) {
        withdraw(item);
        log().write(Log::Level::warning, Log::Category::ui, QStringLiteral("feedback.send_failed"), std::nullopt,
                    {{kFeatureTag, item.feature}});
    }
    co_return delivered;
}

void withdraw(const SpoolItem &item)
{
    // Does nothing when the client is gone, the name is empty or the item is no longer pending, so
    // a second call for the same item is harmless.
    const auto client = item.client.lock();
    if (client && !item.name.isEmpty() && client->spool().pending().contains(item.name))
        client->spool().remove(item.name);
}

QString contextLine(const FeedbackContext &context)
{
    // A copy, so the context stays unchanged. Fields {tab: 2} with the feature "notes" give
    // "feature=notes tab=2"; a field already named "feature" keeps its own value.
    QMap<QString, QString> pairs = context.fields; // sorted by key
    if (!pairs.contains(kFeatureTag))
        pairs.insert(kFeatureTag, context.feature);
    QStringList parts;
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        parts.push_back(it.key() + QLatin1Char('=') + it.value());
    return parts.join(QLatin1Char(' '));
}

QString mailBody(const QString &message, const FeedbackContext &context)
{
    return message + QStringLiteral("\n\n\u2014\nQuorvanta ") + AppInfo::version() + QStringLiteral(" (") + AppInfo::build()
        + QStringLiteral(") \u00b7 Linux ") + Log::osVersion() + QLatin1Char('\n') + contextLine(context);
}

std::optional<QUrl> mailURL(const QString &message, const FeedbackContext &context)
{
    const auto address = AppInfo::feedbackEmail();
    // A build without an address and one with an unusable address end alike, with no URL.
    if (!address || !isUsableAddress(*address))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(*address);
    // Both texts are already percent-encoded ("a+b" is "a%2Bb", a line break "%0A"), so the query
    // is set strictly instead of being repaired by a tolerant parse.
    url.setQuery(QStringLiteral("subject=") + encoded(QStringLiteral("Quorvanta feedback")) + QStringLiteral("&body=")
                     + encoded(mailBody(message, context)),
                 QUrl::StrictMode);
    if (!url.isValid() || !MailOpener::isMailAddress(url))
        return std::nullopt;
    return url;
}

bool sendByMail(const QString &message, const FeedbackContext &context, std::shared_ptr<MailOpener> opener)
{
    // The conditions below run from left to right: open() is reached only with a checked address
    // and an opener, and a null opener fails like a missing address. True means the opener took
    // the address, not that a mail was sent.
    const auto url = mailURL(message, context);
    // Nothing but a mailto: address is handed to the desktop.
    if (url && MailOpener::isMailAddress(*url) && opener && opener->open(*url)) {
        log().write(Log::Level::info, Log::Category::ui, QStringLiteral("feedback.mail"), std::nullopt,
                    {{kFeatureTag, context.feature}, {QStringLiteral("chars"), static_cast<qint64>(TextCut::characterCount(message))}});
        return true;
    }
    // Logged as an error, unlike "feedback.send_failed", which is a warning because this mail
    // route can still follow it.
    log().write(Log::Level::error, Log::Category::ui, QStringLiteral("feedback.mail_failed"), std::nullopt,
                {{kFeatureTag, context.feature}});
    return false;
}

void setLogForTesting(Log *log) { testLog = log; }

void resetForTesting()
{
    // Only the screen state is reset; a log set by setLogForTesting() stays in use.
    currentScreen = kLaunchScreen;
    currentFields.clear();
}

} // namespace Feedback
