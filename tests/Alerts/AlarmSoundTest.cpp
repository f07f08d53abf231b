/*
 * Checks which sound AlarmSound plays, when each repeat comes and when a warning is logged. The
 * alarm and the fake player of an AlarmRig share one fake clock, so the spacing of the repeats is
 * read from the recorded plays without real waiting. The tests call play, then drainEvents to let
 * the first play out, and then advance the clock past the later ones.
 */
#include "Alerts/AlarmSound.h"

#include "AlertTestSupport.h"
#include "testkit/AwaitTask.h"

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

struct AlarmRig {
    // Declared before the store and the alarm because members are destroyed in reverse order: the
    // alarm goes before the store it was given, and the store before the directory of its file.
    TempDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(alertEpoch);
    std::shared_ptr<FakeSoundPlayer> player = std::make_shared<FakeSoundPlayer>(clock);
    std::unique_ptr<AlarmSound> alarm;
    CapturedLog log;

    AlarmRig()
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(*defaults);
        alarm = std::make_unique<AlarmSound>(player, clock, *defaults);
    }
    // Milliseconds after the epoch of each play.
    std::vector<qint64> playTimes() const
    {
        std::vector<qint64> out;
        for (const auto &play : player->plays)
            out.push_back(alertEpoch.msecsTo(play.at));
        return out;
    }
};

std::vector<Log::Entry> unavailable(CapturedLog &log)
{
    log.flushed();
    return log.withEvent(QStringLiteral("sound.unavailable"));
}

TEST(AlarmSound, PlaysTheRepeatsApartAndStopsWhenTold)
{
    struct Case {
        const char *name;
        int repeats;
        // Without a value the series runs out by itself. With 0 the stop comes after drainEvents,
        // when the first play is already out, so that case still expects one play.
        std::optional<qint64> stopAtMs;
        std::vector<qint64> expected;
    };
    const Case cases[] = {
        {"three repeats", 3, std::nullopt, {0, 1400, 2800}},
        {"one", 1, std::nullopt, {0}},
        {"none", 0, std::nullopt, {}},
        {"stopped at 2.0 s: no third", 3, 2000, {0, 1400}},
        {"stopped at once", 3, 0, {0}},
    };
    for (const Case &c : cases) {
        AlarmRig rig;
        rig.alarm->play(c.repeats);
        drainEvents();
        if (c.stopAtMs) {
            rig.clock->advance(std::chrono::milliseconds(*c.stopAtMs));
            rig.alarm->stop();
        }
        // Ten seconds reach well past 2800 ms, the last of three plays, so a repeat that outlived
        // the stop would show up.
        rig.clock->advance(10s);
        EXPECT_EQ(rig.playTimes(), c.expected) << c.name;
        // A sleep still pending would mean that a finished or stopped series goes on waiting for a
        // repeat.
        EXPECT_EQ(rig.clock->pendingSleeps(), 0) << c.name;
        EXPECT_TRUE(unavailable(rig.log).empty()) << c.name;
    }
}

TEST(AlarmSound, TheLastAlarmOfOneTurnIsTheOnlyOneHeard)
{
    AlarmRig rig;
    rig.alarm->play(3);
    rig.alarm->play(3);
    drainEvents();
    rig.clock->advance(10s);
    EXPECT_EQ(rig.playTimes(), (std::vector<qint64>{0, 1400, 2800}));

    // A new alarm while one plays replaces it from the new start.
    rig.player->plays.clear();
    // The clock stands at 10 s, so this series plays at 10000 and 11400. The next alarm, at 12000,
    // comes before its third play at 12800 and brings 12000 and 13400 instead.
    rig.alarm->play(3);
    drainEvents();
    rig.clock->advance(2000ms);
    rig.alarm->play(2);
    drainEvents();
    rig.clock->advance(10s);
    EXPECT_EQ(rig.playTimes(), (std::vector<qint64>{10000, 11400, 12000, 13400}));
}

TEST(AlarmSound, SoundNamesAndFallback)
{
    struct Case {
        const char *name;
        std::optional<QString> setting;
        QString played;
    };
    // The setting is trimmed before use: " bell\n" plays as "bell", and spaces alone give the
    // default sound.
    const Case cases[] = {
        {"default", std::nullopt, "Glass"},
        {"a theme sound", QStringLiteral(" bell\n"), "bell"},
        {"blank", QStringLiteral("   "), "Glass"},
        {"unknown falls back silently", QStringLiteral("Submarine"), "Glass"},
    };
    for (const Case &c : cases) {
        AlarmRig rig;
        if (c.setting)
            rig.defaults->set(AppSettings::Key::alertSoundName, *c.setting);
        rig.alarm->play(1);
        drainEvents();
        ASSERT_EQ(rig.player->plays.size(), 1u) << c.name;
        EXPECT_EQ(rig.player->plays[0].name, c.played) << c.name;
        EXPECT_TRUE(unavailable(rig.log).empty()) << c.name;
    }
}

TEST(AlarmSound, WarnsOncePerAlarmWhenNothingPlays)
{
    struct Case {
        const char *name;
        bool hasDevice;
        bool broken;
        // The value expected in the warning's "found" field, not an input to the fake player.
        bool found;
    };
    const Case cases[] = {
        {"no sound device", false, false, false},
        {"found but will not play", true, true, true},
    };
    for (const Case &c : cases) {
        AlarmRig rig;
        rig.defaults->set(AppSettings::Key::alertSoundName, QStringLiteral("Submarine"));
        rig.player->hasDevice = c.hasDevice;
        rig.player->broken = c.broken;
        rig.alarm->play(3);
        drainEvents();
        rig.clock->advance(10s);
        const auto warnings = unavailable(rig.log);
        // Three repeats were asked for, so one entry shows that the warning belongs to the alarm
        // and not to each repeat.
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_EQ(warnings[0].level, Log::Level::warning);
        EXPECT_EQ(warnings[0].cat, Log::Category::alerts);
        const QMap<QString, QString> fields = warnings[0].fields.value_or(QMap<QString, QString>());
        EXPECT_EQ(fields.value("name"), "Submarine") << c.name;
        EXPECT_EQ(fields.value("found"), c.found ? "true" : "false") << c.name;
        EXPECT_TRUE(rig.player->plays.empty());
    }
}

} // namespace
