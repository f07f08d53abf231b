#pragma once

// The application model's neighbours as fakes, for programs that run a whole
// model at rest (benchmarks): alerts, Slack, AI, error reporting, updater,
// login item, app location, system events, no travel planning and a network
// that never changes.

#include "App/AppModel.h"
#include "Support/NetworkWatcher.h"

#include "testkit/FakeAppNeighbours.h"
#include "testkit/FakeSystemEvents.h"

namespace QuorvantaTest {

inline QCoro::Task<std::map<QString, TravelWarning>> noTravelWarnings()
{
    co_return std::map<QString, TravelWarning>();
}

inline void useFakeNeighbours(AppModel::Dependencies &d)
{
    d.alerts = std::make_shared<FakeAlertCoordinator>();
    d.slack = std::make_shared<FakeSlack>();
    d.ai = std::make_shared<FakeAISessions>();
    d.errorReporting = std::make_shared<FakeErrorReporting>();
    d.updater = std::make_shared<FakeUpdater>();
    d.loginItem = std::make_shared<FakeLoginItem>();
    d.appLocation = std::make_shared<FakeAppLocation>();
    d.wake = std::make_shared<FakeSleepWakeSource>();
    d.dayChange = std::make_shared<FakeDayChangeSource>();
    d.clockChange = std::make_shared<FakeClockChangeSource>();
    d.timeZoneChange = std::make_shared<FakeTimeZoneChangeSource>();
    // No geocoding leaves the machine.
    d.travelBuilder = [](std::vector<Meeting>) { return noTravelWarnings(); };
    d.network = std::make_shared<NetworkWatcher>(
        std::make_unique<FakeNetworkPathSource>(std::make_shared<FakeNetworkPathSource::Line>()), [](qint64) {},
        [] { return qint64(0); });
}

} // namespace QuorvantaTest
