#include "Support/Log.h"

#include "Support/AppInfo.h"
#include "Support/JSONReader.h"
#include "Support/OwnerOnlyFolder.h"
#include "Support/TextCut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace {

constexpr int kMessageLimit = 500;
// Field values are outside text as often as messages are, and are cut too;
// the bound leaves room for the longest field written on purpose (a crash's
// backtrace of up to 4,000 characters).
constexpr int kFieldLimit = 4000;

const std::array<const char *, 6> kLevelNames = {"debug", "info", "notice", "warning", "error", "fault"};
const std::array<const char *, 15> kCategoryNames = {"app",   "auth",   "calendar", "prep",  "brief",
                                                      "people", "slack", "gmail",    "kavri", "alerts",
                                                      "places", "notes", "http",     "crash", "ui"};

// journald priorities: the level's own syslog priority.
int journalPriority(Log::Level level)
{
    switch (level) {
    case Log::Level::debug: return 7;
    case Log::Level::info: return 6;
    case Log::Level::notice: return 5;
    case Log::Level::warning: return 4;
    case Log::Level::error: return 3;
    case Log::Level::fault: return 2;
    }
    return 6;
}

class JournalSink final : public Log::SystemLogSink {
public:
    JournalSink()
    {
        for (size_t i = 0; i < kCategoryNames.size(); ++i)
            m_categoryFields[i] = QByteArray("QUORVANTA_CATEGORY=") + kCategoryNames[i];
    }

    void emitLine(Log::Level level, Log::Category category, const QString &line) override
    {
        const QByteArray text = line.toUtf8();
        sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", journalPriority(level),
                        "SYSLOG_IDENTIFIER=quorvanta", "QUORVANTA_SUBSYSTEM=com.tarvel.quorvanta", "%s",
                        m_categoryFields[static_cast<size_t>(category)].constData(), nullptr);
    }

private:
    std::array<QByteArray, 15> m_categoryFields;
};

class StderrSink final : public Log::SystemLogSink {
public:
    void emitLine(Log::Level level, Log::Category category, const QString &line) override
    {
        const QByteArray text = QByteArray("quorvanta[") + kCategoryNames[static_cast<size_t>(category)] + "] " +
                                kLevelNames[static_cast<size_t>(level)] + ": " + line.toUtf8() + "\n";
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    }
};

struct Scrubber {
    QRegularExpression pattern;
    QString replacement;
    // A character that any match holds (one of the bits below): the pattern
    // runs only on text that has it.
    unsigned needs;
};

enum Needs : unsigned {
    hasAt = 1u << 0,
    hasEquals = 1u << 1,
    hasQuote = 1u << 2,
    hasDot = 1u << 3,
    hasHyphen = 1u << 4,
    hasUnderscore = 1u << 5,
    hasSlashes = 1u << 6, // a solidus
    // "bearer" and "basic" hold a b, the API-key header names a y: letters
    // without other forms under the patterns' case folding.
    hasBearer = 1u << 7,
    hasBasic = 1u << 7,
    hasKey = 1u << 8,
};

// The Needs bits of the characters in the text, in one pass.
unsigned charactersIn(const QString &text)
{
    unsigned found = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'@': found |= hasAt; break;
        case u'=': found |= hasEquals; break;
        case u'"': found |= hasQuote; break;
        case u'.': found |= hasDot; break;
        case u'-': found |= hasHyphen; break;
        case u'_': found |= hasUnderscore; break;
        case u'/': found |= hasSlashes; break;
        case u'b':
        case u'B': found |= hasBearer; break;
        case u'y':
        case u'Y': found |= hasKey; break;
        default: break;
        }
    }
    return found;
}

const std::vector<Scrubber> &scrubbers()
{
    // Never destroyed: entries may be written while the process exits.
    static const std::vector<Scrubber> &list = *new std::vector<Scrubber>([] {
        const auto opts = QRegularExpression::NoPatternOption;
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        // "\s" takes every Unicode space (a no-break space included) where a
        // wider match hides more: between "Bearer" and its token, around a JSON colon.
        const auto ciSpaces = ci | QRegularExpression::UseUnicodePropertiesOption;
        // JSON Web Tokens are found by hidingJWTs(), before these.
        std::vector<Scrubber> s = {
            {QRegularExpression(QStringLiteral("bearer\\s+[A-Za-z0-9._~+/=-]+"), ciSpaces), QStringLiteral("Bearer <redacted>"), hasBearer},
            {QRegularExpression(
                 QStringLiteral("\"(access_token|refresh_token|id_token|client_secret|api_key|token)\"\\s*:\\s*\"[^\"]*\""), ciSpaces),
             QStringLiteral("\"\\1\":\"<redacted>\""), hasQuote},
            {QRegularExpression(QStringLiteral("xox[a-z]-[A-Za-z0-9-]+"), opts), QStringLiteral("<slack-token>"), hasHyphen},
            {QRegularExpression(QStringLiteral("GOCSPX-[A-Za-z0-9_-]+"), opts), QStringLiteral("<google-secret>"), hasHyphen},
            {QRegularExpression(QStringLiteral("ya29\\.[A-Za-z0-9._-]+"), opts), QStringLiteral("<google-token>"), hasDot},
            {QRegularExpression(QStringLiteral("1//[A-Za-z0-9_-]{20,}"), opts), QStringLiteral("<google-refresh>"), hasSlashes},
            {QRegularExpression(QStringLiteral("\\bsk-[A-Za-z0-9_-]{16,}"), opts), QStringLiteral("<api-key>"), hasHyphen},
            {QRegularExpression(QStringLiteral("\\bvx_[A-Za-z0-9]{16,}"), opts), QStringLiteral("<vextara-key>"), hasUnderscore},
            {QRegularExpression(QStringLiteral("(api[_-]?key|token|secret|password|code|pwd)=[^&\\s\"]+"), ci),
             QStringLiteral("\\1=<redacted>"), hasEquals},
            {QRegularExpression(QStringLiteral("[A-Za-z0-9._%+-]+@([A-Za-z0-9.-]+\\.[A-Za-z]{2,})"), opts),
             QStringLiteral("\u2026@\\1"), hasAt},
            // What the sign-in and the outside services also carry: the PKCE
            // verifier and the authorisation code as form fields and JSON
            // members, Basic credentials, API-key headers and key= parameters.
            {QRegularExpression(QStringLiteral("\\b(code_verifier|key)=[^&\\s\"]+"), ci), QStringLiteral("\\1=<redacted>"), hasEquals},
            {QRegularExpression(QStringLiteral("\"(code_verifier|code)\"\\s*:\\s*\"[^\"]*\""), ciSpaces),
             QStringLiteral("\"\\1\":\"<redacted>\""), hasQuote},
            {QRegularExpression(QStringLiteral("\\b((?:proxy-)?authorization\\s*[:=]\\s*)basic\\s+[^\\s\",;&]+"), ciSpaces),
             QStringLiteral("\\1Basic <redacted>"), hasBasic},
            {QRegularExpression(QStringLiteral("\\bbasic\\s+(?=[A-Za-z0-9+/]*[0-9+/=])[A-Za-z0-9+/]{8,}={0,2}"), ciSpaces),
             QStringLiteral("Basic <redacted>"), hasBasic},
            {QRegularExpression(QStringLiteral("\\b(x-goog-api-key|x-api-key|api-key|apikey)(\\s*:\\s*)[^\\s\",;&]+"), ciSpaces),
             QStringLiteral("\\1\\2<redacted>"), hasKey},
        };
        for (auto &scrubber : s)
            scrubber.pattern.optimize();
        return s;
    }());
    return list;
}

QString fieldText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return value.toString();
    }
}

thread_local std::optional<QString> currentOp;

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

// Replaces every JSON Web Token, "eyJ" and at least 8 more token characters,
// a dot, at least 8, a dot, and any number, with "<jwt>", leftmost first. One
// pass over the runs of token characters: the text is never rescanned, so
// long runs of "eyJ" cost what any text of their length does.
QString hidingJWTs(const QString &text)
{
    struct Run {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!isTokenCharacter(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isTokenCharacter(text.at(i)))
            ++i;
        runs.push_back({start, i});
    }
    // Whether run k ends right before a dot that the next run (possibly empty) follows.
    const auto dotAfter = [&](size_t k) { return runs[k].end < text.size() && text.at(runs[k].end) == u'.'; };
    const auto runAfterDot = [&](size_t k) { return k + 1 < runs.size() && runs[k + 1].start == runs[k].end + 1; };

    QString out;
    qsizetype copied = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        const Run &first = runs[k];
        if (!dotAfter(k) || !runAfterDot(k))
            continue;
        const Run &second = runs[k + 1];
        if (second.end - second.start < 8 || !dotAfter(k + 1))
            continue;
        // The leftmost "eyJ" of the run leaves the longest rest after it.
        const qsizetype within = QStringView(text).mid(first.start, first.end - first.start).indexOf(QLatin1String("eyJ"));
        const qsizetype at = first.start + within;
        if (within < 0 || first.end - (at + 3) < 8)
            continue;
        qsizetype end = second.end + 1; // past the second dot
        size_t last = k + 1;
        if (runAfterDot(k + 1)) {
            end = runs[k + 2].end;
            last = k + 2;
        }
        out += QStringView(text).mid(copied, at - copied);
        out += QLatin1String("<jwt>");
        copied = end;
        k = last;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}



} // namespace

Log::SystemLogSink::~SystemLogSink() = default;

std::shared_ptr<Log::SystemLogSink> Log::defaultSystemSink()
{
    if (QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")))
        return std::make_shared<JournalSink>();
    return std::make_shared<StderrSink>();
}

QString Log::rawValue(Level level) { return QString::fromLatin1(kLevelNames[static_cast<size_t>(level)]); }
QString Log::rawValue(Category category) { return QString::fromLatin1(kCategoryNames[static_cast<size_t>(category)]); }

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

namespace {

// Appends the text as a JSON string the way QJsonDocument writes it (UTF-8,
// the solidus unescaped, short escapes, other control characters as \u00xx);
// false, with nothing appended, for text with an unpaired surrogate, which
// is left to QJsonDocument itself.
bool appendJSONString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = src + text.size();
    const qsizetype mark = out.size();
    out.append('"');
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                out.append(char(u));
                continue;
            }
            out.append('\\');
            switch (u) {
            case u'"': out.append('"'); break;
            case u'\\': out.append('\\'); break;
            case 0x8: out.append('b'); break;
            case 0xc: out.append('f'); break;
            case 0xa: out.append('n'); break;
            case 0xd: out.append('r'); break;
            case 0x9: out.append('t'); break;
            default:
                out.append("u00", 3);
                out.append(hex[u >> 4]);
                out.append(hex[u & 0xf]);
            }
        } else if (u < 0x800) {
            out.append(char(0xc0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3f)));
        } else if (!QChar::isSurrogate(u)) {
            out.append(char(0xe0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3f)));
            out.append(char(0x80 | (u & 0x3f)));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            out.append(char(0xf0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3f)));
            out.append(char(0x80 | ((c >> 6) & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        } else {
            out.truncate(mark);
            return false;
        }
    }
    out.append('"');
    return true;
}

// The entry's line written directly, in QJsonDocument's compact form with the
// keys in order; absent when some text needs QJsonDocument itself.
std::optional<QByteArray> compactLine(const Log::Entry &e)
{
    QByteArray out;
    out.reserve(256 + (e.msg ? e.msg->size() : 0));
    const auto member = [&out](const char *key, const QString &value) {
        out.append('"');
        out.append(key);
        out.append("\":", 2);
        return appendJSONString(out, value);
    };
    out.append('{');
    bool ok = member("cat", Log::rawValue(e.cat));
    out.append(',');
    ok = ok && member("event", e.event);
    if (ok && e.fields) {
        out.append(",\"fields\":{", 11);
        bool first = true;
        for (auto it = e.fields->cbegin(); ok && it != e.fields->cend(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            ok = appendJSONString(out, it.key());
            out.append(':');
            ok = ok && appendJSONString(out, it.value());
        }
        out.append('}');
    }
    out.append(',');
    ok = ok && member("level", Log::rawValue(e.level));
    if (ok && e.msg) {
        out.append(',');
        ok = member("msg", *e.msg);
    }
    out.append(',');
    ok = ok && member("os", e.os);
    out.append(',');
    ok = ok && member("session", e.session);
    out.append(',');
    ok = ok && member("ts", e.ts);
    out.append(',');
    ok = ok && member("version", e.version);
    out.append('}');
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace

QByteArray Log::Entry::toJSON() const
{
    if (auto line = compactLine(*this))
        return *line;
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

Log::Entry Log::Entry::fromJSON(const QByteArray &json)
{
    const JSONReader r = JSONReader::parse(json);
    Entry e;
    e.ts = r.string(QStringLiteral("ts"));
    const JSONReader level = r.at(QStringLiteral("level"));
    const auto lv = levelFromRaw(level.toString());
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
    : m_directory(std::move(directory)), m_maxBytes(maxBytes), m_keepFiles(keepFiles), m_systemSink(std::move(systemSink))
{
    OwnerOnlyFolder::make(m_directory);
    // A folder that is not ours alone (another user's, a link, open to others)
    // takes no log files: only the system log gets the entries.
    m_fileLogging = OwnerOnlyFolder::isOwnerOnly(m_directory);
    m_worker = std::thread([this] { workerLoop(); });
    m_workerID.store(m_worker.get_id());
}

Log::~Log()
{
    {
        std::lock_guard guard(m_queueLock);
        m_stopping = true;
    }
    m_queueSignal.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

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
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir(QDir::homePath()).filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("Quorvanta"));
}

QString Log::currentFilePath() const { return QDir(m_directory).filePath(QStringLiteral("quorvanta.jsonl")); }

QString Log::rotatedFilePath(int number) const
{
    return QDir(m_directory).filePath(QStringLiteral("quorvanta.%1.jsonl").arg(number));
}

QString Log::scrub(const QString &text)
{
    QString out = text.contains(QLatin1String("eyJ")) ? hidingJWTs(text) : text;
    unsigned present = charactersIn(out);
    for (const auto &scrubber : scrubbers()) {
        if (!(present & scrubber.needs))
            continue;
        const qsizetype before = out.size();
        const QString previous = out; // shares the data: replace() detaches only when it changes the text
        out.replace(scrubber.pattern, scrubber.replacement);
        if (out.size() != before || !out.isSharedWith(previous))
            present = charactersIn(out);
    }
    return out;
}

QString Log::systemLine(const QString &event, const std::optional<QString> &message,
                        const std::optional<QMap<QString, QString>> &fields)
{
    QString line = event;
    if (message)
        line += QStringLiteral(" \u2014 ") + *message;
    if (fields && !fields->isEmpty()) {
        for (auto it = fields->cbegin(); it != fields->cend(); ++it)
            line += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value();
    }
    return line;
}

void Log::write(Level level, Category category, const QString &event, const std::optional<QString> &message,
                const Fields &fields, bool sync)
{
    Record record;
    record.level = level;
    record.category = category;
    record.event = event;
    record.message = message;
    record.fields = fields;
    record.op = currentOp;
    record.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    {
        std::lock_guard guard(m_lock);
        record.reporter = m_reporter;
    }
    if (!sync) {
        enqueue(std::move(record));
        return;
    }
    if (isOnQueue()) { // never wait on our own queue
        std::vector<Record> one;
        one.push_back(std::move(record));
        process(one);
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    record.done = std::move(done);
    enqueue(std::move(record));
    finished.wait();
}

void Log::flush()
{
    if (isOnQueue())
        return; // everything before it is being written by this very thread
    Record marker;
    marker.isMarker = true;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    marker.done = std::move(done);
    enqueue(std::move(marker));
    finished.wait();
}

void Log::setReporter(Reporter reporter)
{
    auto shared = reporter ? std::make_shared<const Reporter>(std::move(reporter)) : nullptr;
    std::lock_guard guard(m_lock);
    m_reporter = std::move(shared);
}

void Log::clearReporter()
{
    std::lock_guard guard(m_lock);
    m_reporter = nullptr;
}

void Log::enqueue(Record record)
{
    bool queued = false;
    bool wake = false;
    {
        std::lock_guard guard(m_queueLock);
        if (!m_inline) {
            m_queue.push_back(std::move(record));
            queued = true;
            wake = m_workerWaiting; // a busy writer finds the entry without being woken
            m_workerWaiting = false; // one wake-up is enough for everything queued until it runs
        }
    }
    if (queued) {
        if (wake)
            m_queueSignal.notify_one();
        return;
    }
    std::vector<Record> one;
    one.push_back(std::move(record));
    std::lock_guard inlineGuard(m_inlineLock);
    process(one);
}

void Log::stopWriter()
{
    if (isOnQueue())
        return;
    {
        std::lock_guard guard(m_queueLock);
        if (m_inline || m_stopping)
            return;
        m_stopping = true;
    }
    m_queueSignal.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // Held from the switch to inline writing until the leftovers are on file:
    // an entry written inline meanwhile must wait for the ones queued before it.
    std::lock_guard inlineGuard(m_inlineLock);
    std::vector<Record> leftover;
    {
        std::lock_guard guard(m_queueLock);
        m_inline = true;
        leftover.swap(m_queue); // queued between the writer's last look and now
    }
    if (!leftover.empty())
        process(leftover);
}

void Log::workerLoop()
{
    std::vector<Record> batch;
    for (;;) {
        {
            std::unique_lock guard(m_queueLock);
            while (!m_stopping && m_queue.empty()) {
                m_workerWaiting = true;
                m_queueSignal.wait(guard);
            }
            m_workerWaiting = false;
            if (m_queue.empty())
                return; // stopping with nothing left
            batch.swap(m_queue);
        }
        process(batch);
        batch.clear();
    }
}

Log::Entry Log::entryOf(const Record &record) const
{
    QMap<QString, QString> converted;
    for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it) {
        if (!it.value().isValid() || it.value().isNull())
            continue;
        converted.insert(it.key(), scrub(TextCut::prefix(fieldText(it.value()), kFieldLimit)));
    }
    if (record.op && !converted.contains(QStringLiteral("op")))
        converted.insert(QStringLiteral("op"), *record.op);

    Entry entry;
    entry.ts = timestamp(QDateTime::fromMSecsSinceEpoch(record.msecsSinceEpoch, Qt::UTC));
    entry.level = record.level;
    entry.cat = record.category;
    entry.event = record.event;
    if (record.message)
        entry.msg = scrub(TextCut::prefix(*record.message, kMessageLimit));
    if (!converted.isEmpty())
        entry.fields = std::move(converted);
    entry.session = sessionID();
    // Never destroyed, as every static the writer reads: entries may be written while the process exits.
    static const QString &version = *new QString(AppInfo::version() + QStringLiteral(" (") + AppInfo::build() + QLatin1Char(')'));
    entry.version = version;
    entry.os = osVersion();
    return entry;
}

void Log::process(std::vector<Record> &batch)
{
    // Formatted and sent to the system log in order, appended to the file
    // together, then handed to the reporters in order; a waiting caller is
    // released last, when its entry and every one before it is on file and reported.
    // Kept from batch to batch (one pair per writer thread): a busy writer
    // would otherwise map and fault in fresh memory for every batch.
    // A write from inside a batch (a reporter writing synchronously) or on a
    // caller's thread after the writer stopped uses buffers of its own.
    thread_local int depth = 0;
    std::vector<Entry> ownEntries;
    std::vector<QByteArray> ownLines;
    std::vector<Entry> *entriesBuffer = &ownEntries;
    std::vector<QByteArray> *linesBuffer = &ownLines;
    if (isOnQueue() && depth == 0) {
        thread_local std::vector<Entry> keptEntries;
        thread_local std::vector<QByteArray> keptLines;
        entriesBuffer = &keptEntries;
        linesBuffer = &keptLines;
    }
    std::vector<Entry> &entries = *entriesBuffer;
    std::vector<QByteArray> &lines = *linesBuffer;
    ++depth;
    const auto leave = qScopeGuard([] { --depth; });
    entries.clear();
    lines.clear();
    entries.reserve(batch.size());
    lines.reserve(batch.size());
    for (const Record &record : batch) {
        if (record.isMarker) {
            entries.emplace_back();
            continue;
        }
        Entry entry = entryOf(record);
        if (m_systemSink) {
            try {
                m_systemSink->emitLine(entry.level, entry.cat, systemLine(entry.event, entry.msg, entry.fields));
            } catch (...) {
                // A failing system log must not stop the file's.
            }
        }
        if (m_fileLogging) {
            QByteArray line = entry.toJSON();
            if (!line.isEmpty()) {
                line.append('\n');
                lines.push_back(std::move(line));
            }
        }
        entries.push_back(std::move(entry));
    }
    if (!lines.empty())
        appendLines(lines);
    for (size_t i = 0; i < batch.size(); ++i) {
        const Record &record = batch[i];
        if (!record.isMarker && record.reporter && *record.reporter) {
            try {
                (*record.reporter)(entries[i]);
            } catch (...) {
                // A failing reporter must neither stop the log nor leave a caller waiting.
            }
        }
    }
    entries.clear();
    lines.clear();
    for (Record &record : batch)
        if (record.done)
            record.done->set_value();
}

namespace {

// Writes the whole buffer; false when the file refuses it.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// Writes lines [from, to) with as few calls as the system allows; stops at
// the first refusal.
bool writeLines(int fd, const std::vector<QByteArray> &lines, size_t from, size_t to)
{
    constexpr size_t maxVectors = 512;
    std::array<iovec, maxVectors> vectors;
    while (from < to) {
        const size_t count = std::min(maxVectors, to - from);
        for (size_t k = 0; k < count; ++k)
            vectors[k] = iovec{const_cast<char *>(lines[from + k].constData()), static_cast<size_t>(lines[from + k].size())};
        ssize_t n = ::writev(fd, vectors.data(), static_cast<int>(count));
        if (n <= 0)
            return false;
        // A short write: finish the partly written line, then go on from the next one.
        size_t k = 0;
        while (k < count && n >= static_cast<ssize_t>(vectors[k].iov_len)) {
            n -= static_cast<ssize_t>(vectors[k].iov_len);
            ++k;
        }
        if (k < count && n > 0) {
            if (!writeAll(fd, lines[from + k].mid(n)))
                return false;
            ++k;
        }
        from += k;
    }
    return true;
}

} // namespace

void Log::appendLines(const std::vector<QByteArray> &lines)
{
    const QByteArray path = QFile::encodeName(currentFilePath());
    const auto currentSize = [&path] {
        struct stat st {};
        return ::stat(path.constData(), &st) == 0 ? static_cast<qint64>(st.st_size) : qint64(0);
    };
    // The lines go out in runs that end where the file would pass its limit:
    // there the run is appended, and the file rotated before the next line.
    const auto appendRun = [&path, &lines](size_t from, size_t to) {
        if (from == to)
            return;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        writeLines(fd, lines, from, to);
        ::close(fd);
    };
    qint64 size = currentSize();
    qint64 runBytes = 0;
    size_t runStart = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const qint64 length = lines[i].size();
        if (size + runBytes + length > m_maxBytes) {
            appendRun(runStart, i);
            rotate();
            size = currentSize();
            runStart = i;
            runBytes = 0;
        }
        runBytes += length;
    }
    appendRun(runStart, lines.size());
}

void Log::rotate()
{
    const QByteArray current = QFile::encodeName(currentFilePath());
    if (m_keepFiles >= 2)
        ::unlink(QFile::encodeName(rotatedFilePath(m_keepFiles - 1)).constData());
    for (int i = m_keepFiles - 2; i >= 1; --i)
        ::rename(QFile::encodeName(rotatedFilePath(i)).constData(), QFile::encodeName(rotatedFilePath(i + 1)).constData());
    if (m_keepFiles >= 2)
        ::rename(current.constData(), QFile::encodeName(rotatedFilePath(1)).constData());
    else
        ::unlink(current.constData());
}

std::optional<QString> Log::op() { return currentOp; }

Log::OpBinding::OpBinding(std::optional<QString> op) : m_previous(currentOp) { currentOp = std::move(op); }

Log::OpBinding::~OpBinding() { currentOp = std::move(m_previous); }
