#pragma once

// Gives the heap's freed memory back to the system (glibc's malloc_trim), at
// most once per interval of the given clock. The allocator otherwise keeps
// the freed pages of its arenas: after a refresh, or a burst of generations
// on worker threads, that is megabytes of resident memory nothing uses, and
// it would stay until the next burst happens to reuse it.

#include "Support/Async.h"

#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

class FreedMemory {
public:
    static constexpr std::chrono::seconds defaultInterval = std::chrono::minutes(15);

    explicit FreedMemory(std::shared_ptr<Async::Clock> clock, std::chrono::seconds interval = defaultInterval);

    // Sets the allocator up for a process that runs for weeks; call before
    // the first thread starts.
    // - One arena for the whole process. glibc gives threads arenas of their
    //   own (up to eight per core), each keeping its freed and fragmented
    //   pages, so worker threads that come and go leave resident memory
    //   behind; even a second arena shared by all workers held about 0.7 MB
    //   at rest, a quarter of it free pages between live blocks. The app's
    //   workers allocate little and seldom at once, so sharing the main
    //   arena's lock costs nothing noticeable.
    // - Blocks of 128 KB and more always get pages of their own, given back
    //   when freed. By default the threshold rises to the largest such block
    //   freed so far (a big reply, the notes file read whole), after which
    //   blocks of that size come from the heap and leave holes that long-lived
    //   small allocations settle in, so the heap's resident size crept up
    //   week after week.
    static void tuneAllocator();

    // Regular expressions run in the interpreter for the whole process; call
    // before the first one is matched (the setting is read once, then). The
    // compiler to machine code keeps each pattern's code, and the blocks of
    // executable pages it is placed in, for as long as the pattern lives: the
    // app's patterns live for the process, and that was 150-350 KB of private
    // memory at rest, for texts of a few hundred characters that the
    // interpreter matches in microseconds. A value the user set in the
    // environment (QT_ENABLE_REGEXP_JIT) stands; the programs the app starts
    // see the environment as it was.
    static void keepRegularExpressionsInterpreted();

    // Starts a trim on a worker thread when the interval has passed since the
    // last one (or there was none); true when it started one. A clock set
    // back counts as due.
    bool releaseIfDue();

    // Gives the freed memory back now, on the calling thread (a worker that
    // has just freed a cache and is idle anyway).
    static void releaseNow();

private:
    std::shared_ptr<Async::Clock> m_clock;
    std::chrono::seconds m_interval;
    std::optional<QDateTime> m_last;
};
