#include "AppUI/StatusItemFixture.h"

#include "App/LoginItemDefaulting.h"
#include "Views/Settings/GeneralPane.h"

#include <QCheckBox>

using namespace AppTest;

namespace {

using SettingsTrayTitle = StatusItemTest;

// The General tab's switch writes the setting the tray item reads: the item's
// title follows at once, both ways, without a refresh.
TEST_F(SettingsTrayTitle, TheNextMeetingSwitchRedrawsTheTrayTitle)
{
    google.setEvents("primary", QJsonArray{event("Standup", kst(3, 2, 9, 55))});
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();
    makeController();
    ASSERT_EQ(itemString("Title"), "Now · Standup");

    GeneralPane::Dependencies deps;
    deps.defaults = defaults.get();
    deps.loginItem = loginItem;
    GeneralPane pane(deps);
    ASSERT_TRUE(pane.showNextMeetingSwitch()->isChecked());

    pane.showNextMeetingSwitch()->click();
    EXPECT_FALSE(defaults->boolean(AppSettings::Key::menubarShowNextMeeting));
    EXPECT_TRUE(spinUntil([&] { return itemString("Title") == "Quorvanta"; }));
    EXPECT_EQ(itemString("XAyatanaLabel"), "");

    pane.showNextMeetingSwitch()->click();
    EXPECT_TRUE(spinUntil([&] { return itemString("Title") == "Now · Standup"; }));
}

} // namespace
