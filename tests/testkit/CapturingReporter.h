#pragma once

#include "Support/Log.h"
#include "Support/SystemLogSink.h"

#include <mutex>
#include <vector>

namespace QuorvantaTest {

// Collects the entries a log hands to its reporter hook.
class CapturingReporter {
public:
    Log::Reporter hook()
    {
        return [this](const Log::Entry &entry) {
            std::lock_guard guard(m_lock);
            m_entries.push_back(entry);
        };
    }
    std::vector<Log::Entry> entries() const
    {
        std::lock_guard guard(m_lock);
        return m_entries;
    }
    // The entries whose event is the given one.
    std::vector<Log::Entry> withEvent(const QString &event) const
    {
        std::vector<Log::Entry> out;
        for (const auto &e : entries())
            if (e.event == event)
                out.push_back(e);
        return out;
    }
    void clear()
    {
        std::lock_guard guard(m_lock);
        m_entries.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Log::Entry> m_entries;
};

// Installs a capturing reporter on Log::shared() for the life of the object.
class CapturedLog : public CapturingReporter {
public:
    CapturedLog() { Log::shared().setReporter(hook()); }
    // Waits for the log's worker too: it may still be handing an entry to this reporter.
    ~CapturedLog()
    {
        Log::shared().clearReporter();
        Log::shared().flush();
    }
    // Waits until every entry written so far has reached the reporter.
    std::vector<Log::Entry> flushed()
    {
        Log::shared().flush();
        return CapturingReporter::entries();
    }
    // The log hands entries over on its worker: what was written before the
    // call is there when these return.
    std::vector<Log::Entry> entries() const
    {
        Log::shared().flush();
        return CapturingReporter::entries();
    }
    std::vector<Log::Entry> withEvent(const QString &event) const
    {
        Log::shared().flush();
        return CapturingReporter::withEvent(event);
    }
};

// A system-log sink that keeps the lines it is given.
class CapturingSystemSink final : public SystemLogSink {
public:
    struct Line {
        Log::Level level;
        Log::Category category;
        QString text;
    };
    void emitLine(Log::Level level, Log::Category category, const QString &line) override
    {
        std::lock_guard guard(m_lock);
        m_lines.push_back({level, category, line});
    }
    std::vector<Line> lines() const
    {
        std::lock_guard guard(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
};

} // namespace QuorvantaTest
