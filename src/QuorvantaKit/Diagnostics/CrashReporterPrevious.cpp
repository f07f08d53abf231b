// The previous run: was it unclean, and how; the system's crash reports.
#include "Diagnostics/CrashReporter.h"

#include "Diagnostics/CrashReporterState.h"
#include "Support/BoundedFile.h"
#include "Support/TextCut.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <cmath>
#include <unistd.h>

namespace {

using CrashReporter::detail::state;

// Claimed by the first late check that finds a report, so checks running side by side write at
// most one crash.report_found entry. Stays set until resetLateChecks clears it.
std::atomic<bool> lateReportLogged{false};
// Counts late checks that ran to their end, whether or not they found a report.
std::atomic<int> lateChecksDone{0};

// One file of a folder. The time is in UTC and empty when the file system gives no valid one:
// newestReport skips such a file, lateReport dates it to 1970.
struct Listed {
    QString path;
    QString name;
    std::optional<QDateTime> modified;
};

// The folder's files in listing order; a folder that cannot be listed gives none.
std::vector<Listed> listFiles(const std::optional<QString> &directory)
{
    std::vector<Listed> out;
    if (!directory || directory->isEmpty())
        return out;
    const QDir dir(*directory);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        // Only the user's own regular files: never a link (to a pipe, a device, a key).
        if (info.isSymLink() || !info.isFile() || info.ownerId() != ::getuid())
            continue;
        Listed item{info.absoluteFilePath(), info.fileName(), std::nullopt};
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            item.modified = modified.toUTC();
        out.push_back(std::move(item));
    }
    return out;
}

// Reads the whole file with no size limit, used here for /proc entries. Those report a size of 0,
// so their length is known only by reading to the end.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Text of a JSON scalar: 6 gives "6", 1.5 gives "1.5", true gives "true". Null, a missing value,
// an array or an object gives an empty string.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers in qint64's range are written without a fraction; a
        // value outside it (or not a number) cannot be converted exactly.
        if (d >= -9.2e18 && d <= 9.2e18 && d == std::trunc(d))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Writes a frame as "image!symbol", or as "image!0x" and the hexadecimal offset when it has no
// symbol. With image "libfoo" and imageOffset 4096 the result is "libfoo!0x1000"; an image that
// cannot be looked up shows as "?".
QString frameText(const QJsonObject &frame, const QJsonArray &images)
{
    QString image = QStringLiteral("?");
    const QJsonValue index = frame.value(QStringLiteral("imageIndex"));
    if (index.isDouble()) {
        const double i = index.toDouble();
        // The range tests come first so that the cast is defined. The last test refuses fractions:
        // 1.5 casts to 1, which no longer equals it.
        if (i >= 0 && i < images.size() && i == static_cast<double>(static_cast<qint64>(i))) {
            const QJsonValue name = images.at(static_cast<qsizetype>(i)).toObject().value(QStringLiteral("name"));
            if (name.isString())
                image = name.toString();
        }
    }
    const QJsonValue symbol = frame.value(QStringLiteral("symbol"));
    if (symbol.isString())
        return image + QLatin1Char('!') + symbol.toString();
    const double offset = frame.value(QStringLiteral("imageOffset")).toDouble(0);
    // Converting a double outside quint64's range is undefined, and 1.8e19 lies just below that
    // limit of about 1.845e19. Negative or larger offsets are written as 0.
    const auto value = offset >= 0 && offset < 1.8e19 ? static_cast<quint64>(offset) : quint64(0);
    return image + QStringLiteral("!0x") + QString::number(value, 16);
}

// The app's own small files (marker, crash note), read like a report.
constexpr qint64 maxNoteBytes = 1024 * 1024;

std::optional<QByteArray> readOwnFile(const QString &path, qint64 maxBytes)
{
    return BoundedFile::read(path, maxBytes, BoundedFile::Longer::cut);
}

void copyReport(const QString &source, const QString &target)
{
    // At most the cap, owner-only; fails when the target exists: the first copy stays.
    if (const auto bytes = readOwnFile(source, CrashReporter::maxReportBytes))
        BoundedFile::writeNew(target, *bytes);
}

} // namespace

namespace CrashReporter {

// Finds the "btime" line of /proc/stat, which holds the boot time in seconds since 1970: "btime
// 1700000000" gives 2023-11-14 22:13:20 UTC. The first such line decides: if its number is
// malformed or below 1, later lines are not tried.
std::optional<QDateTime> parseBootTime(const QByteArray &procStat)
{
    for (const QByteArray &line : procStat.split('\n')) {
        if (!line.startsWith("btime "))
            continue;
        bool ok = false;
        const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
        if (!ok || seconds < 1)
            return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    return std::nullopt;
}

// Start time of a process, from the text of its /proc stat file. The ticks are turned into
// milliseconds and added to the boot time: 250 ticks at 100 per second is 250 * 1000 / 100 = 2500
// ms after boot. Malformed text gives nothing, as does a line for another pid.
std::optional<QDateTime> parseProcessStart(const QByteArray &text, qint32 pid, const QDateTime &boot, long ticksPerSecond)
{
    // "<pid> (<name>) <state> <ppid> ...": the name may hold spaces and parentheses,
    // so the fields after it start after the last ")".
    const qsizetype open = text.indexOf(" (");
    const qsizetype close = text.lastIndexOf(')');
    if (open <= 0 || close < open || ticksPerSecond <= 0 || !boot.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 statPid = text.left(open).toLongLong(&ok);
    if (!ok || statPid != pid)
        return std::nullopt;
    // simplified() drops the space after ")" and joins runs of spaces, so index 0 is the state,
    // field 3 of the line, and index 19 is field 22.
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    // Field 22 of the whole line (start time in clock ticks after boot) is the 20th after the name.
    if (fields.size() < 20)
        return std::nullopt;
    const quint64 ticks = fields.at(19).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    const qint64 ms = boot.toMSecsSinceEpoch() + static_cast<qint64>(ticks * 1000 / static_cast<quint64>(ticksPerSecond));
    if (ms < 1000)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<QDateTime> systemBootTime()
{
    const auto text = readFile(QStringLiteral("/proc/stat"));
    return text ? parseBootTime(*text) : std::nullopt;
}

// Gives nothing when no process has this pid, because its /proc folder does not exist then. A
// failed sysconf returns -1, which parseProcessStart refuses.
std::optional<QDateTime> processStartTime(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto boot = systemBootTime();
    const auto text = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!boot || !text)
        return std::nullopt;
    return parseProcessStart(*text, pid, *boot, ::sysconf(_SC_CLK_TCK));
}

// Tells whether the process that wrote the marker still lives. The pid alone does not prove it,
// since the system reuses pids, so the process must also have started by the marker's time plus
// one second. For a marker of 12:00:00, a process started at 12:00:01 matches and one started at
// 12:00:02 is a stranger. The slack is needed because the boot time is known only in whole
// seconds. A process whose start cannot be read counts as gone.
bool isStillRunning(const Marker &marker)
{
    // This run now holds the pid, so the process that wrote the marker must have ended.
    if (marker.pid == static_cast<qint32>(::getpid()))
        return false;
    const auto started = processStartTime(marker.pid);
    return started && *started <= marker.startedAt.addSecs(1);
}

// Does findUncleanRun's work and adds the path of the newest system report. It lists the reports
// folder in the calling thread; reportPreviousSession calls findUncleanRun itself and leaves the
// listing to a worker.
std::optional<PreviousSession> findUncleanSession(const QString &markerPath, const QString &pendingPath,
                                                  const std::optional<QString> &reportsDirectory, const QString &appName,
                                                  const std::function<bool(const Marker &)> &isRunning)
{
    auto previous = findUncleanRun(markerPath, pendingPath, isRunning);
    // A session that still runs has not crashed, so no report is sought for it.
    if (previous && !previous->stillRunning)
        previous->reportPath = newestReport(reportsDirectory, appName, previous->marker.startedAt);
    return previous;
}

// A marker that can be read and parsed stands for a run that did not end cleanly, or has not ended
// yet; without one there is nothing to report. An empty isRunning falls back to isStillRunning.
// For a live session the result comes back before the crash note is read, so its backtrace stays
// empty.
std::optional<PreviousSession> findUncleanRun(const QString &markerPath, const QString &pendingPath,
                                              const std::function<bool(const Marker &)> &isRunning)
{
    const auto bytes = readOwnFile(markerPath, maxNoteBytes);
    if (!bytes)
        return std::nullopt;
    const auto marker = Marker::fromJSON(*bytes);
    if (!marker)
        return std::nullopt;
    PreviousSession previous;
    previous.marker = *marker;
    if (isRunning ? isRunning(*marker) : isStillRunning(*marker)) {
        previous.stillRunning = true;
        return previous;
    }
    if (const auto note = readOwnFile(pendingPath, maxNoteBytes)) // lenient: a cut line keeps the rest
        previous.backtrace = withoutPaths(QString::fromUtf8(*note));
    return previous;
}

// Picks the latest .ips or .crash file whose name starts with appName and which was modified at or
// after startedAt; older files belong to earlier runs. The listing is unsorted, so every candidate
// is compared, and of two with the same time the one listed first stays.
std::optional<QString> newestReport(const std::optional<QString> &reportsDirectory, const QString &appName,
                                    const QDateTime &startedAt)
{
    std::optional<Listed> newest;
    for (const Listed &file : listFiles(reportsDirectory)) {
        const QString suffix = QFileInfo(file.name).suffix();
        if (!file.name.startsWith(appName) || (suffix != QLatin1String("ips") && suffix != QLatin1String("crash")))
            continue;
        if (!file.modified || *file.modified < startedAt)
            continue;
        if (!newest || *file.modified > *newest->modified)
            newest = file;
    }
    if (newest)
        return newest->path;
    return std::nullopt;
}

// Paths are cut from the finished summary, because summarizeReportText passes on the report's text
// as it finds it.
std::optional<QString> summarizeReport(const QString &path)
{
    const auto bytes = readOwnFile(path, maxReportBytes);
    if (!bytes)
        return std::nullopt;
    if (auto summary = summarizeReportText(*bytes))
        return withoutPaths(*summary);
    return std::nullopt;
}

// Expects a header line followed by a JSON object and condenses that object to, for example,
// "exception=EXC_CRASH SIGABRT; frames=app!main | libfoo!0x1000". An object with none of the
// wanted parts gives nothing. Text of another shape gives its first 600 characters, so empty input
// gives an empty string rather than nothing.
std::optional<QString> summarizeReportText(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // Only the first line break splits the text, since the body itself may span many lines. Empty
    // pieces are dropped, so a file with only a header, or one that starts with a line break, ends
    // as a single piece and is not parsed.
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    QStringList pieces;
    if (lineBreak < 0) {
        if (!text.isEmpty())
            pieces.push_back(text);
    } else {
        if (lineBreak > 0)
            pieces.push_back(text.left(lineBreak));
        if (lineBreak + 1 < text.size())
            pieces.push_back(text.mid(lineBreak + 1));
    }
    if (pieces.size() == 2) {
        QJsonParseError error{};
        const QJsonDocument body = QJsonDocument::fromJson(pieces.at(1).toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && body.isObject()) {
            const QJsonObject object = body.object();
            QStringList items;
            const QJsonValue exception = object.value(QStringLiteral("exception"));
            if (exception.isObject()) {
                const QJsonObject e = exception.toObject();
                const QString type = e.contains(QStringLiteral("type")) ? jsonText(e.value(QStringLiteral("type"))) : QStringLiteral("?");
                items.push_back(QStringLiteral("exception=") + type + QLatin1Char(' ') + jsonText(e.value(QStringLiteral("signal"))));
            }
            const QJsonValue termination = object.value(QStringLiteral("termination"));
            if (termination.isObject() && termination.toObject().contains(QStringLiteral("indicator")))
                items.push_back(QStringLiteral("termination=") + jsonText(termination.toObject().value(QStringLiteral("indicator"))));
            const QJsonValue threads = object.value(QStringLiteral("threads"));
            if (threads.isArray()) {
                for (const QJsonValue &thread : threads.toArray()) {
                    const QJsonObject t = thread.toObject();
                    // Only the first thread marked as triggered counts: the loop ends after it
                    // even when it has no frames.
                    if (!thread.isObject() || t.value(QStringLiteral("triggered")) != QJsonValue(true))
                        continue;
                    const QJsonValue frames = t.value(QStringLiteral("frames"));
                    if (frames.isArray()) {
                        const QJsonArray images = object.value(QStringLiteral("usedImages")).toArray();
                        QStringList texts;
                        for (const QJsonValue &frame : frames.toArray()) {
                            // The top twelve frames are enough for a summary. Entries that are not
                            // objects are skipped and do not count towards the twelve.
                            if (texts.size() == 12)
                                break;
                            if (frame.isObject())
                                texts.push_back(frameText(frame.toObject(), images));
                        }
                        items.push_back(QStringLiteral("frames=") + texts.join(QStringLiteral(" | ")));
                    }
                    break;
                }
            }
            if (items.isEmpty())
                return std::nullopt;
            return items.join(QStringLiteral("; "));
        }
    }
    return text.left(600);
}

// Looks once more for a report that was not there when the session was first reported. Runs on a
// worker thread, takes the first matching .ips file in listing order rather than the newest, and
// logs it as an entry of its own.
void lateReport(const PreviousSession &previous, const std::optional<QString> &reportsDirectory)
{
    // Only saves the listing once another check has logged. Two checks can both pass here; the
    // exchange below decides between them.
    if (lateReportLogged)
        return;
    for (const Listed &file : listFiles(reportsDirectory)) {
        if (!file.name.startsWith(productName) || QFileInfo(file.name).suffix() != QLatin1String("ips"))
            continue;
        // A file without a valid time counts as 1970, so it is older than any real session and is
        // passed over.
        const QDateTime modified = file.modified.value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        if (modified < previous.marker.startedAt)
            continue;
        // Claims the report before copying: the check that gets false back goes on, and any other
        // leaves without copying or logging.
        if (lateReportLogged.exchange(true))
            return;
        auto &s = state();
        const QString target = QStringLiteral("crash-") + shortSession(previous.marker.session) + QStringLiteral(".ips");
        copyReport(file.path, QDir(s.directory).filePath(target));
        Log::Fields fields{{QStringLiteral("previous.session"), previous.marker.session},
                           {QStringLiteral("report"), target}};
        if (const auto summary = summarizeReport(file.path))
            fields.insert(QStringLiteral("report.summary"), *summary);
        (s.log ? s.log : &Log::shared())
            ->write(Log::Level::fault, Log::Category::crash, QStringLiteral("crash.report_found"), std::nullopt, fields);
        return;
    }
}

int lateChecksFinished() { return lateChecksDone.load(); }

// Does not cancel checks that are still waiting; one that ends after the reset is counted again
// from 0.
void detail::resetLateChecks()
{
    lateReportLogged = false;
    lateChecksDone = 0;
}

namespace {

// The arguments are taken by value because the coroutine outlives the call that starts it:
// references could dangle once it is suspended in the sleep.
QCoro::Task<void> lateCheckAfter(std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds delay,
                                 PreviousSession previous, std::optional<QString> reportsDirectory)
{
    const Async::CancelToken never;
    co_await clock->sleep(delay, never);
    // Listing and copying touch the disk: off the main thread.
    QFuture<void> work = QtConcurrent::run([previous, reportsDirectory] { lateReport(previous, reportsDirectory); });
    co_await work;
    // Counted only after the work is done, so a caller that sees the number rise knows the listing
    // and any log entry are finished.
    ++lateChecksDone;
}

} // namespace

namespace {

// The system's report of the previous run, copied beside the log as target and summarised.
struct TakenReport {
    QString target;
    // Empty when the report cannot be read, or is a JSON report with none of the parts the summary
    // wants.
    std::optional<QString> summary;
};

// Runs on a worker thread, so it works on copies of its arguments and leaves the shared state
// alone. The copy keeps the report's own suffix, .ips or .crash. The summary is made from the
// source file and so does not depend on the copy having been written.
std::optional<TakenReport> takeReport(std::optional<QString> reportsDirectory, QDateTime startedAt, QString directory,
                                      QString session)
{
    const auto path = newestReport(reportsDirectory, productName, startedAt);
    if (!path)
        return std::nullopt;
    TakenReport taken;
    taken.target = QStringLiteral("crash-") + shortSession(session) + QLatin1Char('.') + QFileInfo(*path).suffix();
    copyReport(*path, QDir(directory).filePath(taken.target));
    taken.summary = summarizeReport(*path);
    return taken;
}

} // namespace

// Finds out how the previous run ended and writes one log entry about it. The marker is read
// before the first co_await, so the caller gets control back only after that. The crash note is
// then moved aside, the system's reports are searched on a worker, and the kind of ending is
// worked out from what was found.
QCoro::Task<void> reportPreviousSession()
{
    auto &s = state();
    const QString directory = s.directory;
    const QDir dir(directory);
    // Our own marker and crash note are small files in our own folder: read now,
    // before this run's marker takes the marker's place.
    const auto found = findUncleanRun(dir.filePath(markerFileName), dir.filePath(pendingFileName));
    if (!found)
        co_return;
    const PreviousSession p = *found;
    Log *log = s.log ? s.log : &Log::shared();
    const QString location = InstalledProduct::rawValue(s.product ? s.product->location() : InstalledProduct::Location::elsewhere);
    // Another instance is alive: this is worth a warning but is no crash, and its files are left
    // as they are.
    if (p.stillRunning) {
        const qint64 age = p.marker.startedAt.msecsTo(QDateTime::currentDateTimeUtc()) / 1000;
        log->write(Log::Level::warning, Log::Category::crash, QStringLiteral("session.still_running"), std::nullopt,
                   {{QStringLiteral("previous.session"), p.marker.session},
                    {QStringLiteral("previous.version"), p.marker.version},
                    {QStringLiteral("previous.age_s"), age},
                    {QStringLiteral("location"), location}});
        co_return;
    }
    const QString s8 = shortSession(p.marker.session);
    // The backtrace in p was decoded as UTF-8 for the log. The kept file is made again from the
    // raw bytes through Latin-1, which maps each byte to one character and back, so bytes that are
    // not valid UTF-8 survive.
    if (p.backtrace) {
        const QString target = dir.filePath(QStringLiteral("crash-") + s8 + QStringLiteral("-backtrace.txt"));
        QFile::remove(target); // an earlier note of the same session would block the write
        // Kept byte for byte but for its paths, cut to base names; owner-only.
        // A note that stays would be reported again with the next unclean run.
        if (const auto note = BoundedFile::read(dir.filePath(pendingFileName), maxNoteBytes, BoundedFile::Longer::cut))
            BoundedFile::writeNew(target, withoutPaths(QString::fromLatin1(*note)).toLatin1());
        QFile::remove(dir.filePath(pendingFileName));
    }
    // The system's crash reports lie in a folder others write to: listing,
    // copying and summarising them happen off the main thread.
    const std::optional<QString> reportsDirectory = s.reportsDirectory;
    std::optional<TakenReport> report;
    if (reportsDirectory) {
        QFuture<std::optional<TakenReport>> work
            = QtConcurrent::run(&takeReport, reportsDirectory, p.marker.startedAt, directory, p.marker.session);
        report = co_await work;
    }
    // A report may still appear after this start, so one check is started for each delay. None of
    // them changes the entry written below; a late find gets its own crash.report_found entry.
    if (!report && reportsDirectory) {
        const auto clock = s.clock ? s.clock : Async::Clock::system();
        for (const auto delay : s.lateCheckDelays)
            Async::startVoid(lateCheckAfter(clock, delay, p, reportsDirectory));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Log::Fields fields{{QStringLiteral("previous.session"), p.marker.session},
                       {QStringLiteral("previous.version"), p.marker.version},
                       {QStringLiteral("previous.started"), Log::timestamp(p.marker.startedAt)},
                       {QStringLiteral("previous.age_s"), p.marker.startedAt.msecsTo(now) / 1000},
                       {QStringLiteral("location"), location}};
    // A bootTime function in the state takes the place of /proc/stat.
    const auto boot = s.bootTime ? s.bootTime() : systemBootTime();
    QString kind;
    // The order matters: a note or a report proves a crash, whatever the boot time says. Otherwise
    // the boot time decides. For a session started at 10:00, a boot at 10:30 means the system
    // restarted under it, and a boot at 09:00 means only the process ended. Without a boot time
    // the two cannot be told apart.
    if (p.backtrace || report)
        kind = QStringLiteral("crash");
    else if (!boot)
        kind = QStringLiteral("killed_or_power_loss");
    else if (*boot > p.marker.startedAt)
        kind = QStringLiteral("system_restart");
    else
        kind = QStringLiteral("killed");
    fields.insert(QStringLiteral("kind"), kind);
    if (boot)
        fields.insert(QStringLiteral("system.booted"), Log::timestamp(*boot));
    // Repeats the kind under the key that ErrorReporting::fingerprint reads, so that each kind of
    // ending is grouped apart from the others.
    fields.insert(QStringLiteral("error.type"), kind);
    if (report) {
        fields.insert(QStringLiteral("report"), report->target);
        if (report->summary)
            fields.insert(QStringLiteral("report.summary"), *report->summary);
    }
    // The entry carries only the start of a long backtrace; the separate backtrace file is not cut
    // to this length.
    if (p.backtrace)
        fields.insert(QStringLiteral("backtrace"), TextCut::prefix(*p.backtrace, 4000));
    log->write(Log::Level::fault, Log::Category::crash, QStringLiteral("crash.previous_session"),
               QStringLiteral("The previous session ended unexpectedly"), fields);
}

} // namespace CrashReporter
