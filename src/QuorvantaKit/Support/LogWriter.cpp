#include "Support/LogWriter.h"

#include "Support/AppInfo.h"
#include "Support/LogLine.h"
#include "Support/LogScrubber.h"
#include "Support/SystemLogSink.h"
#include "Support/TextCut.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMessageLimit = 500;
// Field values are outside text as often as messages are, and are cut too;
// the bound leaves room for the longest field written on purpose (a crash's
// backtrace of up to 4,000 characters).
constexpr int kFieldLimit = 4000;

QString fieldText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return value.toString();
    }
}

// Writes the whole buffer; false when the file refuses it.
bool writeAll(int fd, const char *data, qsizetype left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

LogWriter::LogWriter(QString directory, bool fileLogging, qint64 maxBytes, int keepFiles,
                     std::shared_ptr<SystemLogSink> systemSink)
    : m_directory(std::move(directory)), m_fileLogging(fileLogging), m_maxBytes(maxBytes), m_keepFiles(keepFiles),
      m_systemSink(std::move(systemSink))
{
    m_worker = std::thread([this] { workerLoop(); });
    m_workerID.store(m_worker.get_id());
}

LogWriter::~LogWriter()
{
    {
        std::lock_guard guard(m_queueLock);
        m_stopping = true;
    }
    m_queueSignal.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

QString LogWriter::currentFilePath() const { return QDir(m_directory).filePath(QStringLiteral("quorvanta.jsonl")); }

QString LogWriter::rotatedFilePath(int number) const
{
    return QDir(m_directory).filePath(QStringLiteral("quorvanta.%1.jsonl").arg(number));
}

void LogWriter::write(Record record, bool sync)
{
    if (!sync) {
        enqueue(std::move(record));
        return;
    }
    if (isOnWriterThread()) { // never wait on our own queue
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

void LogWriter::flush()
{
    if (isOnWriterThread())
        return; // everything before it is being written by this very thread
    Record marker;
    marker.isMarker = true;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    marker.done = std::move(done);
    enqueue(std::move(marker));
    finished.wait();
}

void LogWriter::enqueue(Record record)
{
    // A long queue, or one that someone waits for, ends the writer's gathering.
    constexpr size_t fullBatch = 256;
    bool queued = false;
    bool wake = false;
    {
        std::lock_guard guard(m_queueLock);
        if (!m_inline) {
            const bool urgent = record.done != nullptr;
            m_queue.push_back(std::move(record));
            queued = true;
            const bool hurry = urgent || m_queue.size() >= fullBatch;
            if (m_writerState == WriterState::idle) {
                wake = true;
                m_writerState = WriterState::gathering; // one wake-up is enough for everything queued until it runs
            } else if (m_writerState == WriterState::gathering && hurry && !m_hurry) {
                wake = true;
            }
            if (hurry)
                m_hurry = true;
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

void LogWriter::stop()
{
    if (isOnWriterThread())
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

void LogWriter::workerLoop()
{
    // How long the writer, woken by the first entry after a quiet spell, lets
    // more entries come before it formats them: callers then wake it once for
    // many entries instead of once each. Nobody waits for it meanwhile: a
    // synchronous write, a flush, a long queue and the stop cut it short.
    constexpr auto gatherTime = std::chrono::milliseconds(2);
    ::pthread_setname_np(::pthread_self(), "quorvanta-log");
    std::vector<Record> batch;
    for (;;) {
        {
            std::unique_lock guard(m_queueLock);
            if (m_queue.empty() && !m_stopping) {
                m_writerState = WriterState::idle;
                while (!m_stopping && m_queue.empty())
                    m_queueSignal.wait(guard);
                m_writerState = WriterState::gathering;
                m_queueSignal.wait_for(guard, gatherTime, [this] { return m_stopping || m_hurry; });
            }
            m_writerState = WriterState::busy;
            if (m_queue.empty())
                return; // stopping with nothing left
            m_hurry = false;
            batch.swap(m_queue);
        }
        process(batch);
        batch.clear();
    }
}

// What a batch is formatted into; the writer keeps one from batch to batch,
// so that a busy writer does not map and fault in fresh memory for each.
struct LogWriter::Batch {
    QByteArray text; // the batch's lines, one after another
    std::vector<qsizetype> lineEnds; // where each line of text ends
    std::vector<Log::Entry> reported; // the entries of the records with a reporter, in order
    std::vector<std::pair<QString, QString>> fields; // the converted fields of one entry, in key order
    QString systemLine;
};

void LogWriter::process(std::vector<Record> &batch)
{
    // A write from inside a batch (a reporter writing synchronously) or on a
    // caller's thread after the writer stopped uses buffers of its own.
    thread_local int depth = 0;
    ++depth;
    const auto leave = qScopeGuard([] { --depth; });
    if (isOnWriterThread() && depth == 1) {
        thread_local Batch kept;
        processInto(kept, batch);
    } else {
        Batch own;
        processInto(own, batch);
    }
}

void LogWriter::processInto(Batch &buffers, std::vector<Record> &batch)
{
    // Formatted and sent to the system log in order, appended to the file
    // together, then handed to the reporters in order; a waiting caller is
    // released last, when its entry and every one before it is on file and reported.
    // Never destroyed, as every static the writer reads: entries may be written while the process exits.
    static const QString &version = *new QString(AppInfo::version() + QStringLiteral(" (") + AppInfo::build() + QLatin1Char(')'));
    const QString &session = Log::sessionID();
    const QString &os = Log::osVersion();
    const QString opKey = QStringLiteral("op");

    QByteArray &text = buffers.text;
    std::vector<qsizetype> &lineEnds = buffers.lineEnds;
    std::vector<Log::Entry> &reported = buffers.reported;
    std::vector<std::pair<QString, QString>> &fields = buffers.fields;
    text.truncate(0);
    lineEnds.clear();
    reported.clear();
    for (const Record &record : batch) {
        if (record.isMarker)
            continue;
        fields.clear();
        for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it) {
            if (!it.value().isValid() || it.value().isNull())
                continue;
            fields.emplace_back(it.key(), LogScrubber::scrub(TextCut::prefix(fieldText(it.value()), kFieldLimit)));
        }
        if (record.op) { // in its place by key, unless the caller gave an "op" of its own
            const auto at = std::lower_bound(fields.begin(), fields.end(), opKey,
                                             [](const auto &field, const QString &key) { return field.first < key; });
            if (at == fields.end() || at->first != opKey)
                fields.emplace(at, opKey, *record.op);
        }
        std::optional<QString> message;
        if (record.message)
            message = LogScrubber::scrub(TextCut::prefix(*record.message, kMessageLimit));
        const QString *msg = message ? &*message : nullptr;
        const auto *fieldList = fields.empty() ? nullptr : &fields;

        char tsASCII[24];
        QString tsText;
        if (!LogLine::formatTimestamp(record.msecsSinceEpoch, tsASCII))
            tsText = LogLine::timestamp(QDateTime::fromMSecsSinceEpoch(record.msecsSinceEpoch, Qt::UTC));

        // The entry itself only when a reporter takes it, or when its text needs QJsonDocument's writing.
        const auto makeEntry = [&] {
            Log::Entry entry;
            entry.ts = tsText.isNull() ? QString::fromLatin1(tsASCII, sizeof tsASCII) : tsText;
            entry.level = record.level;
            entry.cat = record.category;
            entry.event = record.event;
            entry.msg = std::move(message);
            if (!fields.empty()) {
                QMap<QString, QString> map;
                for (auto &[key, value] : fields)
                    map.insert(map.cend(), key, value);
                entry.fields = std::move(map);
            }
            entry.session = session;
            entry.version = version;
            entry.os = os;
            return entry;
        };

        if (m_systemSink) {
            QString &line = buffers.systemLine;
            line.resize(0);
            LogLine::appendSystemLine(line, record.event, msg, fieldList);
            try {
                m_systemSink->emitLine(record.level, record.category, line);
            } catch (...) {
                // A failing system log must not stop the file's.
            }
        }
        const bool reports = record.reporter && *record.reporter;
        bool entryMade = false;
        if (m_fileLogging) {
            const LogLine::Parts parts{record.level, record.category, record.event, msg, tsText.isNull() ? nullptr : &tsText,
                                  QByteArrayView(tsASCII, sizeof tsASCII), session, version, os};
            if (LogLine::append(text, parts, fieldList)) {
                text.append('\n');
                lineEnds.push_back(text.size());
            } else {
                Log::Entry entry = makeEntry();
                if (const QByteArray line = entry.toJSON(); !line.isEmpty()) {
                    text.append(line);
                    text.append('\n');
                    lineEnds.push_back(text.size());
                }
                if (reports) {
                    reported.push_back(std::move(entry));
                    entryMade = true;
                }
            }
        }
        if (reports && !entryMade)
            reported.push_back(makeEntry());
    }
    if (!lineEnds.empty())
        appendLines(text, lineEnds);
    size_t next = 0;
    for (const Record &record : batch) {
        if (!record.isMarker && record.reporter && *record.reporter) {
            try {
                (*record.reporter)(reported[next]);
            } catch (...) {
                // A failing reporter must neither stop the log nor leave a caller waiting.
            }
            ++next;
        }
    }
    reported.clear();
    for (Record &record : batch)
        if (record.done)
            record.done->set_value();
}

void LogWriter::appendLines(const QByteArray &text, const std::vector<qsizetype> &lineEnds)
{
    const QByteArray path = QFile::encodeName(currentFilePath());
    const auto currentSize = [&path] {
        struct stat st {};
        return ::stat(path.constData(), &st) == 0 ? static_cast<qint64>(st.st_size) : qint64(0);
    };
    // The lines go out in runs that end where the file would pass its limit:
    // there the run is appended, and the file rotated before the next line.
    const auto appendRun = [&path, &text](qsizetype from, qsizetype to) {
        if (from == to)
            return;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        writeAll(fd, text.constData() + from, to - from);
        ::close(fd);
    };
    qint64 size = currentSize();
    qsizetype runStart = 0;
    qsizetype lineStart = 0;
    for (const qsizetype lineEnd : lineEnds) {
        if (size + (lineEnd - runStart) > m_maxBytes) {
            appendRun(runStart, lineStart);
            rotate();
            size = currentSize();
            runStart = lineStart;
        }
        lineStart = lineEnd;
    }
    appendRun(runStart, lineStart);
}

void LogWriter::rotate()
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
