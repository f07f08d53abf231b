#pragma once

// What a running process costs, read from /proc: its CPU time summed over its
// threads (nanoseconds, from each thread's schedstat), how often its main
// thread woke, its threads, its private memory (and where it lies) and its proportional set size.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace ProcessCost {

inline QByteArray procFile(qint64 pid, const QString &name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A thread's schedstat: CPU time (ns), time waiting to run (ns), times run.
inline QList<QByteArray> schedstat(qint64 pid, const QString &tid)
{
    return procFile(pid, QStringLiteral("task/%1/schedstat").arg(tid)).trimmed().split(' ');
}

inline QStringList threads(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// CPU time of every thread alive now, summed (threads that ended are not counted).
inline double cpuNanoseconds(qint64 pid)
{
    double total = 0;
    for (const QString &tid : threads(pid))
        total += schedstat(pid, tid).value(0).toDouble();
    return total;
}

// Times the main thread gave up the CPU to wait (its voluntary context
// switches): each is followed by a wake.
inline double mainThreadWakes(qint64 pid)
{
    const QString status = QStringLiteral("task/%1/status").arg(pid);
    for (const QByteArray &line : procFile(pid, status).split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(int(sizeof("voluntary_ctxt_switches:")) - 1).trimmed().toDouble();
    return 0;
}

// A field of /proc/<pid>/status or smaps_rollup, in kB.
inline double fieldKB(qint64 pid, const QString &file, const QByteArray &field)
{
    for (const QByteArray &line : procFile(pid, file).split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
    return 0;
}

inline double rssAnonMB(qint64 pid) { return fieldKB(pid, QStringLiteral("status"), "RssAnon") / 1024.0; }
inline double pssMB(qint64 pid) { return fieldKB(pid, QStringLiteral("smaps_rollup"), "Pss") / 1024.0; }

// Where the private memory lies (MB), from the Anonymous lines of smaps: the
// main heap; the private copies of mapped files' pages (the libraries' data
// and the pages the loader relocated); everything else (the arenas of other
// threads, their stacks, other mappings).
struct PrivateMemory {
    double heap = 0;
    double files = 0;
    double other = 0;
};

inline PrivateMemory privateMemory(qint64 pid)
{
    PrivateMemory out;
    double *current = &out.other;
    for (const QByteArray &line : procFile(pid, QStringLiteral("smaps")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QByteArray name = fields.size() >= 6 ? fields[5] : QByteArray();
            current = name == "[heap]" ? &out.heap : name.startsWith('/') ? &out.files : &out.other;
        } else if (fields.size() >= 2 && fields[0] == "Anonymous:") {
            *current += fields[1].toDouble() / 1024.0;
        }
    }
    return out;
}

// The names of the threads, for a look at which ones stay at rest.
inline QString threadNames(qint64 pid)
{
    QStringList names;
    for (const QString &tid : threads(pid))
        names << QString::fromUtf8(procFile(pid, QStringLiteral("task/%1/comm").arg(tid)).trimmed());
    return names.join(QStringLiteral(", "));
}

// A snapshot of each thread's CPU time and the main thread's wakes, to take
// differences over a rest. Threads that end meanwhile count until the first
// snapshot only; threads that start count from their start.
struct Sample {
    QHash<QString, double> cpuNs;
    double wakes = 0;
    static Sample of(qint64 pid)
    {
        Sample sample;
        for (const QString &tid : threads(pid))
            sample.cpuNs.insert(tid, schedstat(pid, tid).value(0).toDouble());
        sample.wakes = mainThreadWakes(pid);
        return sample;
    }
    // CPU nanoseconds spent since `before`.
    double cpuSince(const Sample &before) const
    {
        double total = 0;
        for (auto it = cpuNs.cbegin(); it != cpuNs.cend(); ++it)
            total += it.value() - before.cpuNs.value(it.key(), 0);
        return total;
    }
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Rests the app (pid) and the bare tray app (barePid) side by side for
// `seconds` (rest() waits) and reports both: CPU summed over the threads,
// main-thread wakes per second, threads, private memory (RssAnon) and PSS,
// with the app's ratios to the bare app.
template <typename Rest>
void reportRest(benchmark::State &state, qint64 pid, qint64 barePid, int seconds, Rest rest)
{
    const Sample appBefore = Sample::of(pid);
    const Sample bareBefore = Sample::of(barePid);
    rest();
    const Sample appAfter = Sample::of(pid);
    const Sample bareAfter = Sample::of(barePid);
    const double appCpuNs = appAfter.cpuSince(appBefore);
    const double bareCpuNs = bareAfter.cpuSince(bareBefore);
    state.counters["idle_s"] = seconds;
    state.counters["cpu_ms"] = appCpuNs / 1e6;
    state.counters["bare_cpu_ms"] = bareCpuNs / 1e6;
    state.counters["cpu_percent"] = 100.0 * appCpuNs / 1e9 / seconds;
    state.counters["bare_cpu_percent"] = 100.0 * bareCpuNs / 1e9 / seconds;
    // A bare app that used no measurable CPU at all leaves the ratio unknown (0).
    state.counters["cpu_ratio"] = bareCpuNs > 0 ? appCpuNs / bareCpuNs : 0;
    state.counters["wakes_per_s"] = (appAfter.wakes - appBefore.wakes) / seconds;
    state.counters["bare_wakes_per_s"] = (bareAfter.wakes - bareBefore.wakes) / seconds;
    state.counters["threads"] = threads(pid).size();
    state.counters["bare_threads"] = threads(barePid).size();
    const double rss = rssAnonMB(pid);
    const double bareRss = rssAnonMB(barePid);
    state.counters["rss_anon_MB"] = rss;
    state.counters["bare_rss_anon_MB"] = bareRss;
    state.counters["rss_ratio"] = bareRss > 0 ? rss / bareRss : 0;
    state.counters["pss_MB"] = pssMB(pid);
    state.counters["bare_pss_MB"] = pssMB(barePid);
    const PrivateMemory parts = privateMemory(pid);
    const PrivateMemory bareParts = privateMemory(barePid);
    state.counters["rss_anon_heap_MB"] = parts.heap;
    state.counters["rss_anon_files_MB"] = parts.files;
    state.counters["rss_anon_other_MB"] = parts.other;
    state.counters["bare_rss_anon_heap_MB"] = bareParts.heap;
    state.counters["bare_rss_anon_files_MB"] = bareParts.files;
    state.counters["bare_rss_anon_other_MB"] = bareParts.other;
    state.SetLabel(("threads: " + threadNames(pid)).toStdString());
}

} // namespace ProcessCost
