// The popup root's rules without a widget: the heights of its two scroll
// areas, the screen it reports to feedback, and where the connect screen
// sends a user whose build has no Google client id.
#include "Presentation/ConnectGoogleContent.h"
#include "Presentation/PopoverHeights.h"
#include "Presentation/PopoverScreen.h"
#include "Support/Log.h"

#include <gtest/gtest.h>

namespace {

using Fields = QMap<QString, QString>;

// For a 900 screen the cap is 900 × 0.75 − 110 = 565, and the search limit is 900 × 0.4 = 360. The
// lower bound of 40 applies to the reported height, and a report between the bounds passes through
// unchanged.
TEST(PopoverHeights, AgendaAreaFollowsItsContentWithinTheScreen)
{
    const std::optional<qreal> screen900 = 900;
    const struct {
        const char *name;
        qreal reported;
        bool searching;
        // An empty optional means that no screen is known; the heights are then those of a screen
        // 900 high.
        std::optional<qreal> screen;
        qreal height;
    } cases[] = {
        {"a short agenda is never below 40", 10, false, screen900, 40},
        {"content that fits is shown whole", 300, false, screen900, 300},
        {"a long agenda stops at 0.75 of the screen minus 110", 2000, false, screen900, 565},
        {"searching limits it to 0.4 of the screen", 2000, true, screen900, 360},
        {"a short agenda keeps its height while searching", 200, true, screen900, 200},
        {"the cap is rounded, halves away from zero", 2000, false, 802, 492}, // 491.5
        {"searching's limit is not rounded", 2000, true, 801, 320.4},
        {"without a screen: the cap of a 900 screen", 2000, false, std::nullopt, 565},
        {"without a screen, searching: 360", 2000, true, std::nullopt, 360},
    };
    // Compared with a tolerance of a few units in the last place, since a value such as 320.4 has
    // no exact binary form.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(PopoverHeights::agenda(c.reported, c.searching, c.screen), c.height) << c.name;
}

// On a 900 screen both areas share 900 × 0.88 − 170 = 622. An agenda of 360 leaves 262, while one
// of 565 would leave 57, so the room is raised to 160 and the sum may then pass 622.
TEST(PopoverHeights, ResultsTakeTheRoomTheAgendaLeavesButNeverLessThan160)
{
    const std::optional<qreal> screen900 = 900;
    const struct {
        const char *name;
        qreal reported;
        qreal agenda;
        std::optional<qreal> screen;
        qreal height;
    } cases[] = {
        {"short results are never below 60", 10, 360, screen900, 60},
        {"results that fit are shown whole", 200, 360, screen900, 200},
        {"long results fill 622 minus the agenda", 2000, 360, screen900, 262},
        {"room never drops below 160", 2000, 565, screen900, 160},
        {"without a screen: 622 minus the agenda", 2000, 100, std::nullopt, 522},
        {"without a screen the room is still at least 160", 2000, 565, std::nullopt, 160},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(PopoverHeights::results(c.reported, c.agenda, c.screen), c.height) << c.name;

    // The two areas together stay within 0.88 of the screen minus 170 while the room allows.
    for (qreal agendaReport : {40.0, 200.0, 340.0, 2000.0}) {
        // While searching, the reports become agenda heights of 40, 200, 340 and 360. These leave
        // at least 262, so the minimum of 160 never comes into play here and the sum can be held
        // to 622. The results report of 5000 is large enough to fill whatever room there is.
        const qreal agenda = PopoverHeights::agenda(agendaReport, true, 900);
        EXPECT_LE(agenda + PopoverHeights::results(5000, agenda, 900), 622) << agendaReport;
    }
}

// The cases are tried in order: signed out, searching, an unfolded meeting, the brief card,
// another day, today. Several rows set flags of later cases as well, to show that the earlier one
// wins; the ready note, for example, is reported as "prep" although the brief is open.
TEST(PopoverScreen, TheFirstMatchingCaseNamesTheScreen)
{
    using Kind = PrepState::Kind;
    const QString id = QStringLiteral("primary|standup");
    const QString ref = Log::ref(id);
    // The starting point of the rows: signed in, with everything else at its default, which is
    // reported as today's agenda.
    PopoverScreen::Input today;
    today.signedIn = true;

    // Changes a copy, so what one row sets does not reach the next.
    const auto with = [&](auto change) {
        PopoverScreen::Input input = today;
        change(input);
        return input;
    };
    const struct {
        const char *name;
        PopoverScreen::Input input;
        QString feature;
        Fields fields;
    } cases[] = {
        {"no account: signin without fields, whatever else holds",
         with([&](auto &i) {
             i.signedIn = false;
             i.searching = true;
             i.dayOffset = 3;
             i.expandedID = id;
         }),
         "signin", {}},
        {"searching wins over an unfolded meeting", with([&](auto &i) {
             i.searching = true;
             i.expandedID = id;
             i.dayOffset = -1;
         }),
         "search", {{"day", "-1"}}},
        {"an unfolded meeting without a note", with([&](auto &i) { i.expandedID = id; }), "prep",
         {{"day", "0"}, {"meeting", ref}, {"prep", "none"}}},
        {"an unfolded meeting with a ready note", with([&](auto &i) {
             i.expandedID = id;
             i.prep = Kind::ready;
             i.briefOpen = true;
         }),
         "prep", {{"day", "0"}, {"meeting", ref}, {"prep", "ready"}}},
        {"a failed note", with([&](auto &i) {
             i.expandedID = id;
             i.prep = Kind::failed;
         }),
         "prep", {{"day", "0"}, {"meeting", ref}, {"prep", "failed"}}},
        {"a loading note", with([&](auto &i) {
             i.expandedID = id;
             i.prep = Kind::loading;
         }),
         "prep", {{"day", "0"}, {"meeting", ref}, {"prep", "loading"}}},
        {"the brief card open on another day", with([&](auto &i) {
             i.briefOpen = true;
             i.dayOffset = 2;
         }),
         "brief", {{"day", "2"}}},
        {"another day", with([&](auto &i) { i.dayOffset = -3; }), "agenda.day", {{"day", "-3"}}},
        {"today", today, "agenda.today", {{"day", "0"}}},
    };
    for (const auto &c : cases) {
        const FeedbackContext report = PopoverScreen::report(c.input);
        EXPECT_EQ(report.feature, c.feature) << c.name;
        EXPECT_EQ(report.fields, c.fields) << c.name;
        // The screen report leaves the rating identity unset in all the rows.
        EXPECT_FALSE(report.ratingEventID) << c.name;
    }
    // The meeting is named only by its reference.
    PopoverScreen::Input unfolded = with([&](auto &i) { i.expandedID = id; });
    // Looks for the raw id among all field values, so it would also be found in a field other than
    // "meeting".
    EXPECT_FALSE(PopoverScreen::report(unfolded).fields.values().contains(id));
}

// The home folder must match as a whole folder, with or without a trailing slash: /home/ann is not
// the home of /home/anna/.config/q.conf, although the text begins the same.
TEST(ConnectGoogleContent, SetupHintNamesTheKeyAndTheSettingsFileAsTyped)
{
    const struct {
        const char *name;
        const char *file;
        const char *home;
        const char *shown;
    } cases[] = {
        {"a file in the home folder starts with ~", "/home/ann/.config/com.tarvel.quorvanta.conf", "/home/ann",
         "~/.config/com.tarvel.quorvanta.conf"},
        {"a home given with a trailing slash", "/home/ann/.config/q.conf", "/home/ann/", "~/.config/q.conf"},
        {"a folder that only begins like the home is not in it", "/home/anna/.config/q.conf", "/home/ann",
         "/home/anna/.config/q.conf"},
        {"a file outside the home folder in full", "/srv/config/q.conf", "/home/ann", "/srv/config/q.conf"},
        {"a home of / is no shortening", "/.config/q.conf", "/", "/.config/q.conf"},
        {"no home", "/home/ann/q.conf", "", "/home/ann/q.conf"},
    };
    for (const auto &c : cases) {
        const QString hint = ConnectGoogleContent::setupHint(QString::fromUtf8(c.file), QString::fromUtf8(c.home));
        // The spaces around the path make the match exact. Without them a wrongly shortened
        // "~/.config/q.conf" would pass in the row with home "/", since it contains the expected
        // "/.config/q.conf".
        EXPECT_TRUE(hint.contains(QStringLiteral(" %1 ").arg(QString::fromUtf8(c.shown)))) << c.name << ": " << hint.toStdString();
        EXPECT_TRUE(hint.contains(QStringLiteral("oauth.google.clientID"))) << c.name;
        EXPECT_TRUE(hint.contains(QStringLiteral("README"))) << c.name;
    }
}

} // namespace
