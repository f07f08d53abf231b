#pragma once

#include "Alerts/AlertCoordinator.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeAlertPanels.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeQuietProbes.h"
#include "testkit/FakeSoundPlayer.h"
#include "testkit/RecordingBrowser.h"
#include "testkit/TempDir.h"

#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

namespace QuorvantaTest {

using namespace std::chrono_literals;

inline const QDateTime alertEpoch(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// A meeting of 30 minutes starting `startOffset` seconds after alertEpoch.
inline Meeting alertMeeting(const QString &id, qint64 startOffset)
{
    Meeting m;
    m.id = id;
    m.eventID = id;
    m.calendarID = QStringLiteral("primary");
    m.title = QStringLiteral("Meeting ") + id;
    m.start = alertEpoch.addSecs(startOffset);
    m.end = m.start.addSecs(1800);
    return m;
}

// A coordinator on a fake clock, fake desktop, fake panels, notifier, sound and browser.
struct AlertRig {
    TempDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(alertEpoch);
    FakeQuietProbes probes;
    std::shared_ptr<FakeAlertPanels> panels = std::make_shared<FakeAlertPanels>();
    std::shared_ptr<FakeMeetingNotifier> notifier = std::make_shared<FakeMeetingNotifier>();
    std::shared_ptr<FakeSoundPlayer> sound = std::make_shared<FakeSoundPlayer>(clock);
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    std::shared_ptr<AlertCoordinator> alerts;
    std::vector<Meeting> meetings;

    AlertRig()
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(*defaults);
        AlertCoordinator::Dependencies deps;
        deps.clock = clock;
        deps.defaults = defaults.get();
        deps.quiet = std::make_shared<SystemQuietState>(
            SystemQuietState::Probes{probes.display, probes.screenLock, probes.doNotDisturb}, *defaults);
        deps.panels = panels;
        deps.notifier = notifier;
        deps.sound = sound;
        deps.browser = browser;
        alerts = std::make_shared<AlertCoordinator>(std::move(deps));
    }

    // One tick: a check at the clock's time, then 5 s pass (the alarm plays meanwhile).
    void tick()
    {
        alerts->check(meetings, clock->now());
        drainEvents(); // a new alarm's first play
        clock->advance(5s);
    }
    // Ticks until the clock reaches `offset` seconds after alertEpoch (that tick excluded).
    void tickUntil(qint64 offset)
    {
        while (clock->now() < alertEpoch.addSecs(offset))
            tick();
    }
    int secondsNow() const { return static_cast<int>(alertEpoch.secsTo(clock->now())); }
};

} // namespace QuorvantaTest
