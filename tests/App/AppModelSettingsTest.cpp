#include "AppModelFixture.h"

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace AppModelSettingsTestCases {

using namespace AppTest;

namespace {

// Two calendars with meetings today and in the look-ahead after midnight,
// declined ones and an all-day one among them.
class SettingsChange : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        google.setCalendarList(QJsonArray{QJsonObject{{"id", me}, {"primary", true}, {"selected", true}},
                                          QJsonObject{{"id", teamID}, {"selected", true}}});
        google.setEvents("primary",
                         QJsonArray{QJsonObject{{"id", "holiday"},
                                                {"status", "confirmed"},
                                                {"summary", "holiday"},
                                                {"start", QJsonObject{{"date", "2026-03-02"}}},
                                                {"end", QJsonObject{{"date", "2026-03-03"}}}},
                                    event("standup", kst(3, 2, 9)), answered("skipped", kst(3, 2, 11), "declined"),
                                    answered("maybe", kst(3, 2, 12), "tentative"), event("early", kst(3, 3, 0, 30)),
                                    answered("nope", kst(3, 3, 1), "declined")});
        google.setEvents(teamID, QJsonArray{event("team", kst(3, 2, 14)), event("teamEarly", kst(3, 3, 0, 45))});
    }

    struct Shown {
        std::vector<QString> today;
        std::vector<QString> lookAhead;
    };
    Shown shown() const { return {ids(model->agenda().today), ids(model->agenda().lookAhead)}; }

    // Ends the model, with the files it writes, before the next one starts.
    void drop()
    {
        drainEvents();
        model.reset();
        AppModel::waitForFileWrites();
    }

    int refreshes()
    {
        log.flushed();
        return int(log.withEvent("refresh.ok").size());
    }
};

// A setting written while the model runs, by whatever path, and what the
// published agenda holds afterwards.
struct SettingCase {
    const char *name;
    QString key;
    bool to;
    // The other calendar setting, left as it is.
    bool allCalendars;
    bool skipDeclined;
    std::vector<QString> today;
    std::vector<QString> lookAhead;
    bool fetches;
};

class SettingWritten : public SettingsChange, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingWritten, AgendaFollowsTheSetting)
{
    const SettingCase &c = GetParam();
    defaults->set(AppSettings::Key::calendarAllCalendars, c.allCalendars);
    defaults->set(AppSettings::Key::calendarSkipDeclined, c.skipDeclined);
    defaults->set(c.key, !c.to);
    auto &model = makeSignedIn();
    await(model.refresh());
    const int before = refreshes();

    defaults->set(c.key, c.to);
    settle();
    EXPECT_EQ(shown().today, c.today);
    EXPECT_EQ(shown().lookAhead, c.lookAhead);
    EXPECT_EQ(refreshes() > before, c.fetches);
}

INSTANTIATE_TEST_SUITE_P(
    , SettingWritten,
    ::testing::Values(
        SettingCase{"DeclinedShown", AppSettings::Key::calendarSkipDeclined, false, false, true,
                    {"holiday", "standup", "skipped", "maybe"}, {"early", "nope"}, false},
        SettingCase{"DeclinedHidden", AppSettings::Key::calendarSkipDeclined, true, false, false,
                    {"holiday", "standup", "maybe"}, {"early"}, false},
        SettingCase{"DeclinedShownWithAllCalendars", AppSettings::Key::calendarSkipDeclined, false, true, true,
                    {"holiday", "standup", "skipped", "maybe", "team"}, {"early", "teamEarly", "nope"}, false},
        SettingCase{"AllCalendarsOn", AppSettings::Key::calendarAllCalendars, true, false, true,
                    {"holiday", "standup", "maybe", "team"}, {"early", "teamEarly"}, true},
        SettingCase{"AllCalendarsOff", AppSettings::Key::calendarAllCalendars, false, true, true,
                    {"holiday", "standup", "maybe"}, {"early"}, true},
        SettingCase{"AllCalendarsOnWithDeclined", AppSettings::Key::calendarAllCalendars, true, false, false,
                    {"holiday", "standup", "skipped", "maybe", "team"}, {"early", "teamEarly", "nope"}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Every switch of the settings, flipped while the model runs, leaves the
// agenda as a model started with it flipped shows it: a setting that decides
// which meetings there are cannot be read only at start or only by the
// settings window's own push.
TEST_F(SettingsChange, EverySwitchTakesEffectAsIfSetAtStart)
{
    for (const auto &[key, registered] : AppSettings::defaults()) {
        if (registered.typeId() != QMetaType::Bool)
            continue;
        SCOPED_TRACE(key.toStdString());
        const bool flipped = !registered.toBool();

        defaults->set(key, flipped);
        makeSignedIn();
        await(model->refresh());
        settle();
        const Shown atStart = shown();
        drop();

        defaults->set(key, registered);
        makeSignedIn();
        await(model->refresh());
        settle();
        defaults->set(key, flipped);
        settle();
        EXPECT_EQ(shown().today, atStart.today);
        EXPECT_EQ(shown().lookAhead, atStart.lookAhead);
        drop();
        defaults->remove(key);
    }
}

} // namespace

} // namespace AppModelSettingsTestCases
