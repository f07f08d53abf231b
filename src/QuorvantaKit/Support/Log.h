#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LogWriter;
class SystemLogSink;

// The one structured log of the system. Every entry goes to the system log
// (journald, or stderr without it), as one JSON line to a size-rotated file in
// the log folder, and to the reporter hook while one is installed.
//
// The caller's thread only queues the entry's parts (no formatting, no I/O);
// the log's writer thread (LogWriter) cuts and scrubs them (LogScrubber),
// formats the lines (LogLine) and appends them in batches, in the order the
// entries were written. The system log is reached through a SystemLogSink.
class Log {
public:
    enum class Level { debug, info, notice, warning, error, fault };
    enum class Category { app, auth, calendar, prep, brief, people, slack, gmail, kavri, alerts, places, notes, http, crash, ui };

    static QString rawValue(Level level);
    static QString rawValue(Category category);
    static std::optional<Level> levelFromRaw(const QString &raw);
    static std::optional<Category> categoryFromRaw(const QString &raw);
    static const std::array<Category, 15> &allCategories();
    // The raw values as ASCII, for writers that build bytes.
    static const char *rawName(Level level);
    static const char *rawName(Category category);

    // Field values of any printable kind (string, integer, Boolean, floating
    // point); an invalid QVariant stands for an absent value and is dropped.
    using Fields = QVariantMap;

    struct Entry {
        QString ts;
        Level level = Level::info;
        Category cat = Category::app;
        QString event;
        std::optional<QString> msg;
        std::optional<QMap<QString, QString>> fields;
        QString session;
        QString version;
        QString os;

        bool operator==(const Entry &) const = default;
        // One compact JSON object, keys sorted, solidus unescaped, no line feed.
        QByteArray toJSON() const;
        // Throws DecodingError when the text is not an entry.
        static Entry fromJSON(const QByteArray &json);
    };

    using Reporter = std::function<void(const Entry &)>;

    // journald when its socket is present, else stderr (SystemLogSink::standard()).
    static std::shared_ptr<SystemLogSink> defaultSystemSink();

    explicit Log(QString directory, qint64 maxBytes = 2000000, int keepFiles = 5,
                 std::shared_ptr<SystemLogSink> systemSink = defaultSystemSink());
    ~Log();
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    static Log &shared();

    void write(Level level, Category category, const QString &event, const std::optional<QString> &message = std::nullopt,
               const Fields &fields = {}, bool sync = false);
    // Blocks until every entry submitted before the call is appended and reported.
    // (`sync` on write does the same for the entry itself.)
    void flush();

    // True on the log's own writer thread (where a synchronous write must not wait).
    bool isOnQueue() const;

    // Drains the queue and stops the writer thread; what is written afterwards
    // is written on the caller's thread. Runs when the process exits, so that
    // no entry is formatted while the process's statics are torn down.
    void stopWriter();

    void setReporter(Reporter reporter);
    void clearReporter();

    const QString &directory() const { return m_directory; }
    qint64 maxBytes() const { return m_maxBytes; }
    int keepFiles() const { return m_keepFiles; }
    QString currentFilePath() const;
    QString rotatedFilePath(int number) const;

    // The log folder: $XDG_STATE_HOME/Quorvanta; in test runs "QuorvantaTestLogs-<uid>" in the
    // temporary folder. Files are written only into a folder owned by the user with mode 0700.
    static QString defaultDirectory();

    // Every scrubber applied in order.
    static QString scrub(const QString &text);

    // The system-log line of an entry: event, " — " message, then sorted key=value pairs.
    static QString systemLine(const QString &event, const std::optional<QString> &message,
                              const std::optional<QMap<QString, QString>> &fields);

    // --- References and run facts ---

    // FNV-1a 64 of the UTF-8 text, in base 36.
    static QString ref(const QString &text);
    static bool isNoNetwork(const std::exception &error);
    static bool isNoNetwork(const std::exception_ptr &error);
    static bool isCancellation(const std::exception &error);
    static bool isCancellation(const std::exception_ptr &error);
    // Whether markTestProgram() said so; the environment has no say.
    static bool isRunningTests();
    // Called by our test programs at their start (and by tests of the shipped
    // behaviour with false, for their length).
    static void markTestProgram(bool marked = true);

    // The operation id of the code running on this thread, if one is bound.
    static std::optional<QString> op();
    // Binds the operation id for its lifetime. Coroutines carry their id in
    // their Async::Context and bind it around the code that logs.
    class OpBinding {
    public:
        explicit OpBinding(std::optional<QString> op);
        ~OpBinding();
        OpBinding(const OpBinding &) = delete;
        OpBinding &operator=(const OpBinding &) = delete;

    private:
        std::optional<QString> m_previous;
    };

    static const QString &sessionID();
    static const QString &osVersion();
    static QString timestamp(const QDateTime &date);

    // --- Error fields ---

    // "error.type", "error.domain", "error.code", "error.underlying" when there
    // is a cause, and the one field of the first kind that applies.
    static QVariantMap describe(const std::exception &error);
    static QVariantMap describe(const std::exception_ptr &error);
    // The error's user-visible text.
    static QString message(const std::exception_ptr &error);
    // fields with the description of the error merged under them (the fields win a clash).
    static Fields withError(Fields fields, const std::exception_ptr &error);

private:
    QString m_directory;
    qint64 m_maxBytes;
    int m_keepFiles;

    std::mutex m_lock; // guards m_reporter
    std::shared_ptr<const Reporter> m_reporter;

    std::unique_ptr<LogWriter> m_writer;
};
