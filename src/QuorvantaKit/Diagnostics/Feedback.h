#pragma once

#include "Diagnostics/FeedbackContext.h"
#include "Platform/MailOpener.h"
#include "Support/Async.h"
#include "Support/UserDefaults.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class Log;
class ReportingClient;

// Knows which screen the user is looking at, records thumbs ratings of
// generated output, and delivers written feedback: through error reporting
// while it runs (with the diagnostics report and screenshots attached), or
// else as a new message in the user's mail program, which carries no
// attachment. Main thread only.
namespace Feedback {

inline const QString hasRatedKey = QStringLiteral("feedback.hasRated");

// The current screen ("launch" until the first change) and its fields.
QString screen();
QMap<QString, QString> screenFields();

// Records the visible screen; logs it and tags later reports with it, only when it changed.
void setScreen(const QString &screen, const QMap<QString, QString> &fields = {});

// Records a rating ("feedback.hasRated", the log) and reports it while error
// reporting runs; the reported event's identifier, absent when reporting is off.
std::optional<QString> rate(const FeedbackContext &context, bool good, UserDefaults &defaults = UserDefaults::shared());

// A feedback item waiting in the reporting client's spool until the endpoint settles it.
struct SpoolItem {
    std::weak_ptr<ReportingClient> client;
    // The item's file name in the client's spool.
    QString name;
    // The feature the feedback is about, for the log.
    QString feature;
};

// Whether send() can store a message now: error reporting runs with an open client.
bool reportingRuns();

// Stores the feedback with the reporting client, which uploads it on a later
// turn of the event loop; absent, sending nothing, when reporting is off or the
// item could not be stored (so the caller can fall back to mail).
// screenshots: JPEG data in display order.
std::optional<SpoolItem> send(const QString &message, const std::optional<QString> &email, const FeedbackContext &context,
                              bool attachDiagnostics, const QList<QByteArray> &screenshots);

// Follows a stored item until the endpoint has it; call it right after send(),
// before the event loop turns. A client waiting out a back-off after earlier
// failures is asked to try now. True when the endpoint accepted the item.
// False when it refused it, an upload pass failed, or `wait` passed: the item is
// then taken back out of the spool (so it is not also sent later, beside the
// mail that replaces it) and the failure logged. False, leaving the item as it
// is, when `token` is cancelled (the caller decides: withdraw()).
QCoro::Task<bool> deliver(SpoolItem item, std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds wait,
                          Async::CancelToken token);

// Takes an item the endpoint has not received yet back out of the spool.
void withdraw(const SpoolItem &item);

// The context line of a mail: the fields plus "feature", sorted by key, as key=value joined by spaces.
QString contextLine(const FeedbackContext &context);
// The mail's body: the message, the version line and the context line.
QString mailBody(const QString &message, const FeedbackContext &context);
// The mailto: address of the feedback mail; absent when the build has no
// usable feedback address.
std::optional<QUrl> mailURL(const QString &message, const FeedbackContext &context);
// Opens the feedback mail in the user's mail program; true when it was accepted.
bool sendByMail(const QString &message, const FeedbackContext &context,
                std::shared_ptr<MailOpener> opener = MailOpener::system());

// Tests: the log to write to (nullptr: Log::shared()), and the screen back to "launch".
void setLogForTesting(Log *log);
void resetForTesting();

} // namespace Feedback
