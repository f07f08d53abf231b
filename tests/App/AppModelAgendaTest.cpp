// The one agenda value the model publishes: what it holds, that it is
// announced only when it differs, and which meetings a reader sees changed.
#include "AppModelFixture.h"
#include "testkit/AppModelViewPeer.h"

using namespace AppTest;

namespace {

// The id gets a "primary|" prefix while eventID stays bare, so anything looked up or reported by
// id must use m.id. Equal arguments build equal meetings, which lets the tests compare whole
// lists.
Meeting meetingAt(const QString &id, const QDateTime &start)
{
    Meeting m;
    m.id = QStringLiteral("primary|") + id;
    m.eventID = id;
    m.title = id;
    m.start = start;
    m.end = start.addSecs(1800);
    return m;
}

PrepState readyNote(const QString &text)
{
    PrepNote note;
    note.text = text;
    return PrepState::ready(note);
}

} // namespace

TEST_F(AppModelTest, TheAgendaHoldsEveryListAndEachMeetingsDetails)
{
    auto &m = makeSignedIn();
    const Meeting review = meetingAt("review", kst(3, 2, 11));
    // Half past midnight on 3 March is already the next date, which is why this one goes in the
    // look-ahead list and not in today's.
    const Meeting early = meetingAt("early", kst(3, 3, 0, 30));
    const Meeting tomorrow = meetingAt("tomorrow", kst(3, 3, 14));
    AppModelViewPeer::setToday(m, {review}, {early});
    AppModelViewPeer::setPrep(m, review.id, readyNote("Agenda"));
    m.saveNote(review, "Agenda", "Agenda and mine");
    // A blank item is enough, since the check below asks only whether people are present.
    AppModelViewPeer::setPeople(m, review.id, std::vector<BriefItem>{BriefItem{}});

    const AgendaSnapshot &agenda = m.agenda();
    EXPECT_EQ(agenda.today, std::vector<Meeting>{review});
    EXPECT_EQ(agenda.lookAhead, std::vector<Meeting>{early});
    EXPECT_EQ(agenda.todayAndLookAhead(), (std::vector<Meeting>{review, early}));
    EXPECT_EQ(agenda.shownDay(), std::vector<Meeting>{review});
    EXPECT_TRUE(agenda.detailsOf(review.id).prep.has_value());
    EXPECT_EQ(agenda.detailsOf(review.id).noteEdit->text, QStringLiteral("Agenda and mine"));
    EXPECT_TRUE(agenda.detailsOf(review.id).people.has_value());
    // A meeting that was given no details still gets an answer, with its fields unset.
    EXPECT_FALSE(agenda.detailsOf(early.id).prep.has_value());

    // Another day shown: its meetings are the shown day's; today's stay for the tray.
    AppModelViewPeer::setDay(m, 1, {tomorrow});
    EXPECT_EQ(m.agenda().shownDay(), std::vector<Meeting>{tomorrow});
    EXPECT_EQ(m.agenda().today, std::vector<Meeting>{review});
    // Lookup by id also reaches the meetings of the other day being shown, not just today's list.
    EXPECT_EQ(m.agenda().meeting(tomorrow.id), tomorrow);
    AppModelViewPeer::setDay(m, 0, {});
    EXPECT_TRUE(m.agenda().otherDay.empty());
}

TEST_F(AppModelTest, TheAgendaIsAnnouncedOnlyWhenItDiffersAndNamesTheMeetingsThatChanged)
{
    auto &m = makeSignedIn();
    const Meeting review = meetingAt("review", kst(3, 2, 11));
    const Meeting sync = meetingAt("sync", kst(3, 2, 15));
    AppModelViewPeer::setToday(m, {review, sync});
    int announced = 0;
    // Connected after the first setToday, so that setup is not counted. The snapshot below is a
    // copy, because the model's own agenda moves on with each step.
    QObject::connect(&m, &AppModel::agendaChanged, &m, [&announced] { ++announced; });
    AgendaSnapshot before = m.agenda();

    struct Step {
        const char *name;
        std::function<void()> act;
        QSet<QString> changed;
    };
    // The steps build on one another and cannot be reordered: each is compared with the agenda the
    // previous one left. The last step keeps "early" in place, so only the removed "review" may be
    // named, which shows that a vanished meeting counts as changed.
    const Step steps[] = {
        {"the same meetings again", [&] { AppModelViewPeer::setToday(m, {review, sync}); }, {}},
        {"a prep note of one meeting", [&] { AppModelViewPeer::setPrep(m, sync.id, readyNote("Sync")); }, {sync.id}},
        {"the user's edit of it", [&] { m.saveNote(sync, "Sync", "Sync, and mine"); }, {sync.id}},
        {"no look-ahead, as before", [&] { AppModelViewPeer::setToday(m, {review, sync}, {}); }, {}},
        {"a meeting of the next morning",
         [&] { AppModelViewPeer::setToday(m, {review, sync}, {meetingAt("early", kst(3, 3, 0, 30))}); },
         {QStringLiteral("primary|early")}},
        {"a meeting gone", [&] { AppModelViewPeer::setToday(m, {sync}, {meetingAt("early", kst(3, 3, 0, 30))}); },
         {review.id}},
    };
    for (const Step &step : steps) {
        announced = 0;
        step.act();
        const AgendaSnapshot after = m.agenda();
        EXPECT_EQ(AgendaSnapshot::changedMeetings(before, after), step.changed) << step.name;
        // Ties the signal to the value in both directions: silence when the snapshots are equal,
        // at least one signal when they differ.
        EXPECT_EQ(announced > 0, !(before == after)) << step.name;
        before = after;
    }

    // The time reaches every card but changes no meeting.
    announced = 0;
    AppModelViewPeer::setNow(m, kst(3, 2, 10, 1));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(AgendaSnapshot::changedMeetings(before, m.agenda()).isEmpty());
    EXPECT_EQ(m.agenda().now, kst(3, 2, 10, 1));
}
