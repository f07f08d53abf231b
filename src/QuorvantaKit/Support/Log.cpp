/*
 * Gathers log entries on the calling thread and hands them to a LogWriter, which queues them and
 * owns the files. write() stamps an entry with the time, the thread's current operation id and the
 * current reporter before handing it over, so these describe the moment of the call. The rest
 * converts entries to and from JSON, picks the log folder and maps levels and categories to their
 * names. The shared instance lives until the process ends, with its writer stopped at exit. A lock
 * guards the reporter, the one member here that changes after construction.
 */
#include "Support/Log.h"

#include "Support/JSONReader.h"
#include "Support/LogLine.h"
#include "Support/LogScrubber.h"
#include "Support/LogWriter.h"
#include "Support/OwnerOnlyFolder.h"
#include "Support/SystemLogSink.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <unistd.h>

namespace {

// Both tables are indexed by the enum's numeric value, so their order must match the declarations
// of Level and Category. An enumerator added or moved without its name here would write a wrong
// name or read past the end.
const std::array<const char *, 6> kLevelNames = {"debug", "info", "notice", "warning", "error", "fault"};
const std::array<const char *, 15> kCategoryNames = {"app",   "auth",   "calendar", "prep",  "brief",
                                                      "people", "slack", "gmail",    "kavri", "alerts",
                                                      "places", "notes", "http",     "crash", "ui"};

// Each thread has its own current operation id, so work moved to another thread starts without one
// until an OpBinding sets it there.
thread_local std::optional<QString> currentOp;

} // namespace

std::shared_ptr<SystemLogSink> Log::defaultSystemSink() { return SystemLogSink::standard(); }

QString Log::rawValue(Level level) { return QString::fromLatin1(rawName(level)); }
QString Log::rawValue(Category category) { return QString::fromLatin1(rawName(category)); }
const char *Log::rawName(Level level) { return kLevelNames[static_cast<size_t>(level)]; }
const char *Log::rawName(Category category) { return kCategoryNames[static_cast<size_t>(category)]; }

// The match is exact and case-sensitive: "error" gives Level 4, while "Error" gives nothing. The
// position found is the enum value, the reverse of rawName().
std::optional<Log::Level> Log::levelFromRaw(const QString &raw)
{
    for (size_t i = 0; i < kLevelNames.size(); ++i)
        if (raw == QLatin1String(kLevelNames[i]))
            return static_cast<Level>(i);
    return std::nullopt;
}

std::optional<Log::Category> Log::categoryFromRaw(const QString &raw)
{
    for (size_t i = 0; i < kCategoryNames.size(); ++i)
        if (raw == QLatin1String(kCategoryNames[i]))
            return static_cast<Category>(i);
    return std::nullopt;
}

// Built by counting, which relies on the categories being numbered from 0 to 14 without gaps.
const std::array<Log::Category, 15> &Log::allCategories()
{
    static const std::array<Category, 15> all = [] {
        std::array<Category, 15> a{};
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<Category>(i);
        return a;
    }();
    return all;
}

QByteArray Log::Entry::toJSON() const
{
    QByteArray out;
    // A UTF-16 unit needs at most three bytes in UTF-8, so a message of 100 units reserves 556
    // bytes. This merely saves reallocations: escapes and fields can still make the buffer grow.
    out.reserve(256 + (msg ? 3 * msg->size() : 0));
    const LogLine::Parts parts{level, cat, event, msg ? &*msg : nullptr, &ts, {}, session, version, os};
    // If append() declines, whatever it has put into out is dropped and the entry is built afresh
    // below.
    if (LogLine::append(out, parts, fields ? &*fields : nullptr))
        return out;
    // QJsonDocument's own writing, for text it writes its own way.
    QJsonObject object;
    object.insert(QStringLiteral("ts"), ts);
    object.insert(QStringLiteral("level"), rawValue(level));
    object.insert(QStringLiteral("cat"), rawValue(cat));
    object.insert(QStringLiteral("event"), event);
    if (msg)
        object.insert(QStringLiteral("msg"), *msg);
    if (fields) {
        QJsonObject f;
        for (auto it = fields->cbegin(); it != fields->cend(); ++it)
            f.insert(it.key(), it.value());
        object.insert(QStringLiteral("fields"), f);
    }
    object.insert(QStringLiteral("session"), session);
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("os"), os);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Strict counterpart of toJSON(): msg and fields may be missing or null, while the other members
// are required. A failure throws DecodingError and no partial entry is returned.
Log::Entry Log::Entry::fromJSON(const QByteArray &json)
{
    const JSONReader r = JSONReader::parse(json);
    Entry e;
    e.ts = r.string(QStringLiteral("ts"));
    const JSONReader level = r.at(QStringLiteral("level"));
    const auto lv = levelFromRaw(level.toString());
    // Failing through the member's own reader puts "level" into the error's path; the category
    // below does the same.
    if (!lv)
        level.fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Unknown level."));
    e.level = *lv;
    const JSONReader cat = r.at(QStringLiteral("cat"));
    const auto cv = categoryFromRaw(cat.toString());
    if (!cv)
        cat.fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Unknown category."));
    e.cat = *cv;
    e.event = r.string(QStringLiteral("event"));
    e.msg = r.optionalString(QStringLiteral("msg"));
    if (auto f = r.optional(QStringLiteral("fields"))) {
        QMap<QString, QString> map;
        const QJsonObject object = f->toObject();
        // The values are read through f, not from the iterator, so that a value that is not a
        // string fails with its path, such as "fields", "count".
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), f->string(it.key()));
        e.fields = map;
    }
    e.session = r.string(QStringLiteral("session"));
    e.version = r.string(QStringLiteral("version"));
    e.os = r.string(QStringLiteral("os"));
    return e;
}

Log::Log(QString directory, qint64 maxBytes, int keepFiles, std::shared_ptr<SystemLogSink> systemSink)
    : m_directory(std::move(directory)), m_maxBytes(maxBytes), m_keepFiles(keepFiles)
{
    // The folder must be made before its ownership is tested, and the writer comes last because it
    // is told the result when constructed.
    OwnerOnlyFolder::make(m_directory);
    // A folder that is not ours alone (another user's, a link, open to others)
    // takes no log files: only the system log gets the entries.
    const bool fileLogging = OwnerOnlyFolder::isOwnerOnly(m_directory);
    m_writer = std::make_unique<LogWriter>(m_directory, fileLogging, m_maxBytes, m_keepFiles, std::move(systemSink));
}

// The writer writes what is queued and ends its thread.
Log::~Log() = default;

Log &Log::shared()
{
    // Never destroyed: entries may still be written while the process exits.
    static Log *instance = [] {
        auto *log = new Log(defaultDirectory());
        // At exit the writer finishes what is queued and stops before the
        // process's statics are destroyed; later entries are written inline.
        std::atexit([] { Log::shared().stopWriter(); });
        return log;
    }();
    return *instance;
}

QString Log::defaultDirectory()
{
    if (isRunningTests()) // one folder per user: the temporary folder is shared
        return QDir(QDir::tempPath()).filePath(QStringLiteral("QuorvantaTestLogs-") + QString::number(::getuid()));
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value would make the log folder depend on the working directory, so it is treated
    // as unset. The result is then .local/state/Quorvanta under the home folder.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir(QDir::homePath()).filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("Quorvanta"));
}

QString Log::currentFilePath() const { return m_writer->currentFilePath(); }

QString Log::rotatedFilePath(int number) const { return m_writer->rotatedFilePath(number); }

QString Log::scrub(const QString &text) { return LogScrubber::scrub(text); }

QString Log::timestamp(const QDateTime &date) { return LogLine::timestamp(date); }

QString Log::systemLine(const QString &event, const std::optional<QString> &message,
                        const std::optional<QMap<QString, QString>> &fields)
{
    QString line;
    LogLine::appendSystemLine(line, event, message ? &*message : nullptr, fields ? &*fields : nullptr);
    return line;
}

bool Log::isOnQueue() const { return m_writer->isOnWriterThread(); }

void Log::write(Level level, Category category, const QString &event, const std::optional<QString> &message,
                const Fields &fields, bool sync)
{
    LogWriter::Record record;
    record.level = level;
    record.category = category;
    record.event = event;
    record.message = message;
    record.fields = fields;
    // Read here because the id belongs to the calling thread and the writer's thread would see its
    // own. The time is likewise that of the call, not of the later writing.
    record.op = currentOp;
    record.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    {
        // The lock covers just the copy of a shared pointer, so callers hardly wait for each
        // other. The record then keeps its reporter alive, even if clearReporter() runs before the
        // entry is written.
        std::lock_guard guard(m_lock);
        record.reporter = m_reporter;
    }
    m_writer->write(std::move(record), sync);
}

void Log::flush() { m_writer->flush(); }

void Log::stopWriter() { m_writer->stop(); }

void Log::setReporter(Reporter reporter)
{
    // An empty function is stored as null, the same state clearReporter() leaves. The new reporter
    // is allocated before the lock is taken, to keep the locked part short.
    auto shared = reporter ? std::make_shared<const Reporter>(std::move(reporter)) : nullptr;
    std::lock_guard guard(m_lock);
    m_reporter = std::move(shared);
}

void Log::clearReporter()
{
    std::lock_guard guard(m_lock);
    m_reporter = nullptr;
}

std::optional<QString> Log::op() { return currentOp; }

// The old id is saved before the new one replaces it, so bindings can nest: with "a" bound, an
// inner "b" applies until its scope ends and "a" returns. Passing nothing hides the outer id for
// that scope.
Log::OpBinding::OpBinding(std::optional<QString> op) : m_previous(currentOp) { currentOp = std::move(op); }

// Must run on the thread that made the binding and in reverse order of creation, as scoped locals
// do; otherwise it would restore the wrong id or another thread's.
Log::OpBinding::~OpBinding() { currentOp = std::move(m_previous); }
