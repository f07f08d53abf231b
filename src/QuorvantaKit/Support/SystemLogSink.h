#pragma once

#include "Support/Log.h"

#include <QString>

#include <memory>

// Where the log's system-log lines go: journald, or stderr where journald is
// absent. Called on the log's writer thread (or a caller's, once the writer
// stopped), one line at a time, in the order of the entries.
class SystemLogSink {
public:
    virtual ~SystemLogSink();
    virtual void emitLine(Log::Level level, Log::Category category, const QString &line) = 0;

    // journald when its socket is present, else stderr.
    static std::shared_ptr<SystemLogSink> standard();
};
