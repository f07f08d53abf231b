/*
 * Checks which meetings the model's declined filter lets through and how a look-ahead list is cut
 * in two at a midnight. Meetings are built directly, without the fake server.
 */
#include "AppModelFixture.h"

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace AppModelFiltersTestCases {

using namespace AppTest;

namespace {

// Joins calendar and event into an ID such as "primary|a"; `ids` reads the bare eventID, so the
// expected lists can use the short form.
Meeting meeting(const QString &id, const QDateTime &start, std::optional<QString> response = std::nullopt)
{
    Meeting m;
    m.id = "primary|" + id;
    m.eventID = id;
    m.calendarID = "primary";
    m.title = id;
    m.start = start;
    m.end = start.addSecs(1800);
    m.selfResponse = std::move(response);
    return m;
}

class Filters : public AppModelTest {};

TEST_F(Filters, DeclinedFilterFollowsTheSettingAtEveryCall)
{
    auto &model = make();
    // The match is by exact letters: "b" with "declined" goes, while "c" with "Declined" stays, as
    // does "d" without an answer.
    const std::vector<Meeting> list{meeting("a", kst(3, 2, 9), "accepted"), meeting("b", kst(3, 2, 10), "declined"),
                                    meeting("c", kst(3, 2, 11), "Declined"), meeting("d", kst(3, 2, 12))};
    EXPECT_EQ(ids(model.filtered(list)), (std::vector<QString>{"a", "c", "d"}));
    // One model is asked before and after each change, so a setting read once at construction
    // would fail here.
    defaults->set(AppSettings::Key::calendarSkipDeclined, false);
    EXPECT_EQ(model.filtered(list), list);
    defaults->set(AppSettings::Key::calendarSkipDeclined, true);
    EXPECT_EQ(ids(model.filtered(list)), (std::vector<QString>{"a", "c", "d"}));
    EXPECT_TRUE(model.filtered({}).empty());
}

TEST(SplitLookAhead, MidnightBelongsToTheNextDayAndOrderIsKept)
{
    const QDateTime midnight = kst(3, 3, 0);
    // "edge" starts at 00:00:00 and goes ahead; "before", a second earlier, stays in today.
    const std::vector<Meeting> list{meeting("late", kst(3, 2, 23)), meeting("edge", midnight),
                                    meeting("before", midnight.addSecs(-1)), meeting("early", kst(3, 3, 0, 30))};
    const auto split = AppModel::splitLookAhead(list, midnight);
    EXPECT_EQ(ids(split.today), (std::vector<QString>{"late", "before"}));
    EXPECT_EQ(ids(split.ahead), (std::vector<QString>{"edge", "early"}));
    const auto empty = AppModel::splitLookAhead({}, midnight);
    EXPECT_TRUE(empty.today.empty());
    EXPECT_TRUE(empty.ahead.empty());
}

} // namespace

} // namespace AppModelFiltersTestCases
