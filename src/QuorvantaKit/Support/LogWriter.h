#pragma once

#include "Support/Log.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SystemLogSink;

// The log's writer thread. Callers hand over an entry's parts as given (no
// formatting, no I/O on their thread); the writer cuts and scrubs them,
// formats the lines, sends each to the system log, appends them to the
// size-rotated file in batches and hands the entries to their reporters, in
// the order they were written. Once stopped, each caller writes its own
// entries.
class LogWriter {
public:
    // What the caller hands over: the entry's parts as given, formatted on the writer thread.
    struct Record {
        Log::Level level = Log::Level::info;
        Log::Category category = Log::Category::app;
        QString event;
        std::optional<QString> message;
        Log::Fields fields;
        std::optional<QString> op;
        qint64 msecsSinceEpoch = 0;
        std::shared_ptr<const Log::Reporter> reporter;
        // Set when the caller waits (a synchronous write, a flush): kept after the record is appended and reported.
        std::shared_ptr<std::promise<void>> done;
        bool isMarker = false; // a flush: no entry
    };

    // Files go into `directory` only when `fileLogging`; the system sink may be null.
    LogWriter(QString directory, bool fileLogging, qint64 maxBytes, int keepFiles,
              std::shared_ptr<SystemLogSink> systemSink);
    // Writes what is queued, then ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    // Queues the record; with `sync`, returns once it is on file and reported.
    void write(Record record, bool sync);
    // Blocks until every record submitted before the call is appended and reported.
    void flush();
    // Drains the queue and stops the thread; what is written afterwards is
    // written on the caller's thread.
    void stop();

    // True on the writer thread (where a synchronous write must not wait).
    bool isOnWriterThread() const { return std::this_thread::get_id() == m_workerID.load(); }

    QString currentFilePath() const;
    QString rotatedFilePath(int number) const;

private:
    struct Batch; // the buffers one batch is formatted into

    void enqueue(Record record);
    void process(std::vector<Record> &batch);
    void processInto(Batch &buffers, std::vector<Record> &batch);
    // Appends the lines of text that end at the given offsets, rotating between lines where the file would pass its limit.
    void appendLines(const QByteArray &text, const std::vector<qsizetype> &lineEnds);
    void rotate();
    void workerLoop();

    QString m_directory;
    bool m_fileLogging;
    qint64 m_maxBytes;
    int m_keepFiles;
    std::shared_ptr<SystemLogSink> m_systemSink;

    std::mutex m_queueLock;
    std::condition_variable m_queueSignal;
    std::vector<Record> m_queue;
    bool m_stopping = false;
    // idle: the writer waits for an entry; gathering: woken by the first entry
    // after a quiet spell, it lets more come before it formats them; busy.
    enum class WriterState { busy, idle, gathering };
    WriterState m_writerState = WriterState::busy;
    bool m_hurry = false; // someone waits for the queue, or it is long: no more gathering
    bool m_inline = false; // the writer stopped: entries are written by their callers
    std::recursive_mutex m_inlineLock; // one inline writer at a time; a reporter may write from inside
    std::thread m_worker;
    std::atomic<std::thread::id> m_workerID;
};
