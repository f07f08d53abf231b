/*
 * Writes each log line either as a structured journald entry or as one text line on stderr. The
 * choice falls when standard() is called, by testing for the journal's socket, and the sink it
 * returns keeps to it with no later fallback. The journal sink builds its category fields once in
 * the constructor and emitLine only reads them; the stderr sink holds no state.
 */
#include "Support/SystemLogSink.h"

#include <QByteArray>
#include <QFileInfo>

#include <array>
#include <cstdio>
#include <string_view>
#include <sys/uio.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace {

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
    // Reached only by a value outside the enumerators, which is then logged as info.
    return 6;
}

class JournalSink final : public SystemLogSink {
public:
    JournalSink()
    {
        // The category's numeric value is the array index here and in emitLine, so every value
        // must stay below the array's size.
        for (const Log::Category category : Log::allCategories())
            m_categoryFields[static_cast<size_t>(category)] = QByteArray("QUORVANTA_CATEGORY=") + Log::rawName(category);
    }

    // The fields as they stand, without a format to expand for every entry.
    void emitLine(Log::Level level, Log::Category category, const QString &line) override
    {
        static constexpr std::string_view identifier = "SYSLOG_IDENTIFIER=quorvanta";
        static constexpr std::string_view subsystem = "QUORVANTA_SUBSYSTEM=com.tarvel.quorvanta";
        QByteArray message = "MESSAGE=" + line.toUtf8();
        if (const qsizetype nul = message.indexOf('\0'); nul >= 0) // the message ends at a NUL, as a C string does
            message.truncate(nul);
        char priority[] = "PRIORITY=6";
        // "PRIORITY=" fills indexes 0 to 8, so index 9 is the digit: an error gives "PRIORITY=3".
        // This works only while priorities have one digit.
        priority[9] = char('0' + journalPriority(level));
        const QByteArray &categoryField = m_categoryFields[static_cast<size_t>(category)];
        const auto vector = [](const char *data, size_t size) { return iovec{const_cast<char *>(data), size}; };
        // The entries point into the buffers above without copying, so those must outlive the
        // send. Lengths leave out the closing NUL.
        const iovec fields[] = {
            vector(message.constData(), size_t(message.size())),
            vector(priority, sizeof priority - 1),
            vector(identifier.data(), identifier.size()),
            vector(subsystem.data(), subsystem.size()),
            vector(categoryField.constData(), size_t(categoryField.size())),
        };
        sd_journal_sendv(fields, int(std::size(fields)));
    }

private:
    std::array<QByteArray, 15> m_categoryFields; // one per category
};

class StderrSink final : public SystemLogSink {
public:
    void emitLine(Log::Level level, Log::Category category, const QString &line) override
    {
        // Joined first so that one fwrite carries the whole line; several writes could let another
        // thread's output in between.
        const QByteArray text = QByteArray("quorvanta[") + Log::rawName(category) + "] " + Log::rawName(level) + ": " +
                                line.toUtf8() + "\n";
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    }
};

} // namespace

SystemLogSink::~SystemLogSink() = default;

std::shared_ptr<SystemLogSink> SystemLogSink::standard()
{
    if (QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")))
        return std::make_shared<JournalSink>();
    return std::make_shared<StderrSink>();
}
