/*
 * Tests that drive a network watcher by hand and count what it passes on. A fake path source hands
 * the watcher's report callback back to the fixture, so calling `report(online)` plays the part of
 * the system announcing a path. Change times arrive during that call, while the restore handler
 * needs the event loop to be drained first. A last test runs the real system source.
 */
#include "Support/NetworkWatcher.h"

#include "Support/HTTP.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class FakePathSource final : public NetworkPathSource {
public:
    explicit FakePathSource(Report *slot) : m_slot(slot) {}
    // Emptying the slot lets a test see that the source is gone; the slot must therefore outlive
    // the watcher that owns the source.
    ~FakePathSource() override { *m_slot = nullptr; }
    void start(Report report) override { *m_slot = std::move(report); }

private:
    Report *m_slot;
};

struct Case {
    std::vector<bool> reports;
    int changes;
    int restores;
};

class Watching : public ::testing::Test {
protected:
    std::unique_ptr<NetworkWatcher> makeWatcher()
    {
        // The injected clock is a counter, so time readings never repeat and don't depend on real
        // time.
        return std::make_unique<NetworkWatcher>(
            std::make_unique<FakePathSource>(&report), [this](qint64 at) { changes.push_back(at); }, [this] { return ++clock; });
    }
    void drain() { QCoreApplication::processEvents(); }

    NetworkPathSource::Report report;
    std::vector<qint64> changes;
    qint64 clock = 1000;
    int restores = 0;
};

} // namespace

TEST_F(Watching, ChangesAndRestoresFollowTheReports)
{
    // Every report after the first counts as a change, even a repeated one; only offline to online
    // counts as a restore. In the last row, four reports give 3 changes, and the single
    // false-to-true step gives 1 restore.
    const Case runs[] = {
        {{true}, 0, 0},                // starting online: baseline only
        {{false, true}, 1, 1},         // starting offline, then online
        {{true, true}, 1, 0},          // another network while online
        {{true, false, true}, 2, 1},   // a drop and a return
        {{false, false, true, true}, 3, 1},
    };
    for (const auto &run : runs) {
        changes.clear();
        restores = 0;
        auto watcher = makeWatcher();
        watcher->start([this] { ++restores; });
        ASSERT_TRUE(report);
        for (bool online : run.reports) {
            const int before = restores;
            report(online);
            // The handler runs later, queued on the main thread, never inside the report.
            EXPECT_EQ(restores, before);
            drain();
        }
        EXPECT_EQ(static_cast<int>(changes.size()), run.changes);
        EXPECT_EQ(restores, run.restores);
        EXPECT_EQ(watcher->transitions(), (NetworkWatcher::Transitions{run.reports.back(), true}));
    }
}

TEST_F(Watching, ChangesReachTheHTTPLayerByDefault)
{
    HTTP::resetNetworkChangeForTesting();
    NetworkWatcher watcher(std::make_unique<FakePathSource>(&report));
    watcher.start({});
    report(true);
    EXPECT_FALSE(HTTP::lastNetworkChange());
    const qint64 before = HTTP::continuousNow();
    report(false);
    // There is no drain before this check, so the time must be recorded within the report call
    // itself.
    ASSERT_TRUE(HTTP::lastNetworkChange());
    EXPECT_GE(*HTTP::lastNetworkChange(), before);
    HTTP::resetNetworkChangeForTesting();
}

TEST_F(Watching, NothingHappensBeforeTheFirstReportOrAfterTheWatcherIsGone)
{
    auto watcher = makeWatcher();
    EXPECT_EQ(watcher->transitions(), NetworkWatcher::Transitions{});
    watcher->start([this] { ++restores; });
    report(false);
    watcher.reset();
    EXPECT_FALSE(report); // the source was destroyed with the watcher
    drain();
    EXPECT_EQ(restores, 0);
}

TEST(SystemNetworkPath, FirstReportComesAtStart)
{
    std::vector<bool> reports;
    auto source = makeSystemNetworkPathSource();
    // The online value depends on the machine, so only the count is checked, straight after
    // `start` returns.
    source->start([&reports](bool online) { reports.push_back(online); });
    ASSERT_EQ(reports.size(), 1u);
}
