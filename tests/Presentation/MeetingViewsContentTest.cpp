// The choices of the meeting views: the context menu's items, the hero card's
// prep button and generation rule, the agenda row's phases and controls, the
// free-time length, the travel help, the prep preview and the scene pick.
#include "Presentation/AgendaRowContent.h"
#include "Presentation/EmptyScene.h"
#include "Presentation/FreeTimeRowContent.h"
#include "Presentation/HeroCardContent.h"
#include "Models/URLText.h"
#include "Presentation/MeetingClipboard.h"
#include "Presentation/MeetingMenuContent.h"
#include "Presentation/MeetingPlace.h"
#include "Presentation/PlaceLinkContent.h"
#include "Presentation/PrepPreviewContent.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace MeetingViewsContentTestCases {

namespace {
using Item = MeetingMenuContent::Item;

// The fixed clock of these tests. The meeting helper counts its start from here, so a case's phase
// follows from its minutes alone and not from the day the test runs.
const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

// A null name leaves the attendee's name at its default, which stands for an invitation that
// carries an address alone.
Attendee person(const char *email, const char *name = nullptr, bool self = false)
{
    Attendee a;
    a.email = QString::fromUtf8(email);
    if (name)
        a.name = QString::fromUtf8(name);
    a.isSelf = self;
    return a;
}

// By default the meeting runs from 10:30 to 11:00. A negative start reaches back before now: -10
// is still running, -30 ends exactly at now because of the default length, and -60 ended half an
// hour ago.
Meeting meeting(int startMinutes = 30, int minutes = 30)
{
    Meeting m;
    m.id = QStringLiteral("cal|ev");
    m.title = QStringLiteral("Sync");
    m.start = now.addSecs(startMinutes * 60);
    m.end = m.start.addSecs(minutes * 60);
    return m;
}

// The note is generated half a second after the fixed clock. The odd 500 ms matter to the rating
// identity, which has to keep the fraction of the second.
PrepNote note(const QString &text)
{
    PrepNote n;
    n.text = text;
    n.generatedAt = QDateTime::fromMSecsSinceEpoch(1772445600500, QTimeZone::utc());
    return n;
}
} // namespace

// Items keep one order: join link, location, calendar. A location is left out when it is blank or
// when, once trimmed, it is nothing but the join link; a location that merely contains the link
// among other words still has something worth copying and stays.
TEST(MeetingMenuContent, ItemsFollowLinkLocationAndCalendarLink)
{
    const QUrl join(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    struct Case {
        const char *name;
        std::optional<QUrl> joinURL;
        std::optional<QString> location;
        bool htmlLink;
        QList<Item> items;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, false, {}},
        {"blank location", std::nullopt, QStringLiteral("  \n\t "), false, {}},
        {"everything", join, QStringLiteral("Room 4"), true, {Item::copyJoinLink, Item::copyLocation, Item::openInCalendar}},
        {"location is the join link", join, QStringLiteral(" https://meet.google.com/abc-defg-hij\n"), true,
         {Item::copyJoinLink, Item::openInCalendar}},
        {"location contains the join link", join, QStringLiteral("Room 4 or https://meet.google.com/abc-defg-hij"), false,
         {Item::copyJoinLink, Item::copyLocation}},
        // The join link read from the location itself, which Qt writes anew.
        {"location is the join link with the host in capitals", URLText::read("https://Zoom.us/j/123?pwd=x"),
         QStringLiteral("https://Zoom.us/j/123?pwd=x"), false, {Item::copyJoinLink}},
        {"location is the join link with a lower-case escape", URLText::read("https://zoom.us/j/123%3a4"),
         QStringLiteral("https://zoom.us/j/123%3a4 "), false, {Item::copyJoinLink}},
        {"location is another link", join, QStringLiteral("https://meet.google.com/abc-defg-xyz"), false,
         {Item::copyJoinLink, Item::copyLocation}},
        {"calendar only", std::nullopt, std::nullopt, true, {Item::openInCalendar}},
    };
    for (const auto &c : cases) {
        Meeting m = meeting();
        m.joinURL = c.joinURL;
        m.location = c.location;
        // The calendar link is set just for the cases that ask for it, so that its absence is
        // tested as well.
        if (c.htmlLink)
            m.htmlLink = QUrl(QStringLiteral("https://www.google.com/calendar/event?eid=x"));
        EXPECT_EQ(MeetingMenuContent::items(m), c.items) << c.name;
    }
    // Copying trims the ends alone; the comma and the spaces inside the location survive.
    Meeting m = meeting();
    m.location = QStringLiteral("  Room 4, 2nd floor \n");
    EXPECT_EQ(MeetingClipboard::locationText(m), QStringLiteral("Room 4, 2nd floor"));
    EXPECT_EQ(MeetingMenuContent::title(Item::openInCalendar), QStringLiteral("Open in Google Calendar"));
}

TEST(HeroCardContent, PrepButtonTitleFirstMatchWins)
{
    struct Case {
        bool expanded;
        std::optional<PrepState> state;
        const char *title;
    };
    // The expanded flag is looked at before the state, so an open card says "Hide note" with or
    // without a note. For a closed card, a failed attempt is labelled like one that was not asked
    // for.
    const Case cases[] = {
        {true, PrepState::ready(note(QStringLiteral("n"))), "Hide note"},
        {true, std::nullopt, "Hide note"},
        {false, std::nullopt, "Prep note"},
        {false, PrepState::ready(note(QStringLiteral("n"))), "Read note"},
        {false, PrepState::failed(QStringLiteral("boom")), "Prep note"},
        {false, PrepState::loading(), "Preparing…"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HeroCardContent::prepButtonTitle(c.expanded, c.state), QString::fromUtf8(c.title)) << c.title;
}

TEST(HeroCardContent, OnlyOpeningAMeetingWithoutANoteWhileAIIsAvailableGenerates)
{
    // An empty optional means that no prep was asked for, which differs from a failed one. The
    // arguments are whether the card is opening, the state, and whether the AI service is
    // available.
    const std::optional<PrepState> none;
    EXPECT_TRUE(HeroCardContent::generatesOnToggle(true, none, true));
    EXPECT_FALSE(HeroCardContent::generatesOnToggle(true, none, false)) << "without the AI service it only opens";
    EXPECT_FALSE(HeroCardContent::generatesOnToggle(false, none, true)) << "closing never generates";
    // Once there is a state, opening generates nothing, even after a failure. Without this rule,
    // reopening a card would start a second request while the first is loading, or replace a
    // finished note.
    for (const auto &state : {PrepState::loading(), PrepState::failed(QStringLiteral("x")),
                              PrepState::ready(note(QStringLiteral("n")))})
        EXPECT_FALSE(HeroCardContent::generatesOnToggle(true, state, true));
}

TEST(HeroCardContent, HeaderBadgeRatingAndIdentity)
{
    Meeting m = meeting();
    m.isOrganizedByMe = true;
    // The organiser is the sole attendee at first, so being the host is not enough for the badge.
    // Adding one guest below is what turns it on.
    m.attendees = {person("me@example.com", "Me", true)};
    EXPECT_FALSE(HeroCardContent::showsHostBadge(m)) << "hosting nobody else";
    m.attendees.push_back(person("mina@example.com"));
    EXPECT_TRUE(HeroCardContent::showsHostBadge(m));
    // The start and end times are still set here, so the all-day flag has to be looked at before
    // them.
    m.isAllDay = true;
    EXPECT_EQ(HeroCardContent::timeText(m), QStringLiteral("All day"));

    const PrepNote n = note(QStringLiteral("n"));
    // The identity joins the meeting's id and the note's time in seconds with its fraction. A note
    // made again for the same meeting therefore gets a new identity, and a rating of the old text
    // does not carry over to it.
    EXPECT_EQ(HeroCardContent::ratingIdentity(m, n), QStringLiteral("cal|ev|1772445600.5"));
    PrepNote whole = n;
    // A whole second is still written with ".0", so the format does not change with the value.
    whole.generatedAt = QDateTime::fromSecsSinceEpoch(1772445600, QTimeZone::utc());
    EXPECT_EQ(HeroCardContent::ratingIdentity(m, whole), QStringLiteral("cal|ev|1772445600.0"));
    // Two conditions have to hold: the first argument is false and the note is ready. The next two
    // lines break one of them each.
    EXPECT_TRUE(HeroCardContent::showsRating(false, PrepState::ready(n)));
    EXPECT_FALSE(HeroCardContent::showsRating(true, PrepState::ready(n)));
    EXPECT_FALSE(HeroCardContent::showsRating(false, PrepState::loading()));
    EXPECT_EQ(HeroCardContent::cardColor(true), Theme::Color::green);
    EXPECT_EQ(HeroCardContent::cardColor(false), Theme::Color::accent);
}

TEST(AgendaRowContent, PhaseMarkerTrailingAndFadeFollowTheClock)
{
    using P = AgendaRowContent::Phase;
    using T = AgendaRowContent::Trailing;
    using Mk = AgendaRowContent::Marker;
    struct Case {
        const char *name;
        int start; // minutes from now
        bool join;
        bool hosting;
        bool hovering;
        P phase;
        Mk marker;
        T trailing;
        qreal opacity;
    };
    // The start belongs to the meeting and the end does not: start 0 is live, while -30 with its
    // 30 minutes is already over. The host badge replaces the dot in both hosting rows, whatever
    // their phase, but leaves the trailing control and the fade as they would be. A live row shows
    // "now" in place of the join button, although it has a link.
    const Case cases[] = {
        {"upcoming with link", 30, true, false, false, P::upcoming, Mk::upcomingDot, T::join, 1.0},
        {"upcoming without link", 30, false, false, false, P::upcoming, Mk::upcomingDot, T::none, 1.0},
        {"starts exactly now", 0, true, false, false, P::live, Mk::liveDot, T::now, 1.0},
        {"live", -10, true, false, false, P::live, Mk::liveDot, T::now, 1.0},
        {"ends exactly now", -30, true, false, false, P::ended, Mk::endedDot, T::none, 0.5},
        {"ended and hovered", -60, true, false, true, P::ended, Mk::endedDot, T::hoverButtons, 0.5},
        {"hosting", 30, true, true, false, P::upcoming, Mk::hostBadge, T::join, 1.0},
        {"hosting and ended", -60, false, true, false, P::ended, Mk::hostBadge, T::none, 0.5},
    };
    for (const auto &c : cases) {
        Meeting m = meeting(c.start);
        if (c.join)
            m.joinURL = QUrl(QStringLiteral("https://zoom.us/j/1"));
        // A guest is added along with the organiser flag, since the hero card's badge is withheld
        // from a host whom nobody else joins.
        if (c.hosting) {
            m.isOrganizedByMe = true;
            m.attendees = {person("mina@example.com")};
        }
        EXPECT_EQ(AgendaRowContent::phase(m, now), c.phase) << c.name;
        EXPECT_EQ(AgendaRowContent::marker(m, now), c.marker) << c.name;
        EXPECT_EQ(AgendaRowContent::trailing(m, now, c.hovering, false), c.trailing) << c.name;
        EXPECT_EQ(AgendaRowContent::opacity(m, now, false), c.opacity) << c.name;
        EXPECT_EQ(AgendaRowContent::opacity(m, now, true), 1.0) << c.name << ": an open row is never faded";
    }
    // Both meetings have the same link, so the phase alone decides: hovering over an ended row
    // offers no way to join, over a running one it does.
    Meeting ended = meeting(-60);
    ended.joinURL = QUrl(QStringLiteral("https://zoom.us/j/1"));
    EXPECT_FALSE(AgendaRowContent::hoverShowsJoin(ended, now));
    Meeting live = meeting(-10);
    live.joinURL = ended.joinURL;
    EXPECT_TRUE(AgendaRowContent::hoverShowsJoin(live, now));
}

TEST(MeetingPlace, OneAnswerForWhatALocationIs)
{
    using Kind = MeetingPlace::Kind;
    struct Case {
        std::optional<QString> location;
        Kind kind;
        QString shown;
    };
    // The examples of MeetingPlace's header, as it states them.
    const Case cases[] = {
        {QStringLiteral("1 Market St, San Francisco, CA"), Kind::place, QStringLiteral("1 Market St, San Francisco, CA")},
        {QString::fromUtf8("강남대로 382, 서울"), Kind::place, QString::fromUtf8("강남대로 382, 서울")},
        {QStringLiteral("Phone booth 3"), Kind::room, QStringLiteral("Phone booth 3")},
        {QStringLiteral("SEL-12F-Orion (8)"), Kind::room, QStringLiteral("SEL-12F-Orion (8)")},
        {QStringLiteral("https://wiki.example.com/plan"), Kind::link, QStringLiteral("wiki.example.com/plan")},
        {QStringLiteral("https://maps.app.goo.gl/x Lobby"), Kind::link, QStringLiteral("Lobby")},
        {std::nullopt, Kind::none, QString()},
    };
    for (const Case &c : cases) {
        Meeting m = meeting();
        m.location = c.location;
        // One call sorts the location, and the checks below read both its kind and its text from
        // that same value, so the two cannot come from different readings.
        const MeetingPlace place = MeetingPlace::of(m);
        EXPECT_EQ(place.kind(), c.kind) << c.location.value_or("absent").toStdString();
        // The order place, link, room picks the part that is filled in; an absent location falls
        // through to an empty string. A link's label is the text beside the address when there is
        // some ("Lobby"), otherwise the address without its scheme.
        const QString shown = place.place ? *place.place : place.link ? place.link->label : place.room.value_or(QString());
        EXPECT_EQ(shown, c.shown) << c.location.value_or("absent").toStdString();
    }
}

TEST(AgendaRowContent, SubtitleNamesThenServiceThenAPlainLocation)
{
    struct Case {
        const char *name;
        std::vector<Attendee> attendees;
        bool join;
        std::optional<QString> location;
        std::optional<QString> subtitle;
    };
    // The user's own entry is not counted. In the first row Ann, Bo and Cy remain, two are shown
    // by first name, and 3 - 2 leaves "+1". In the second nobody remains, so the service named by
    // the join link is used and "Room 4" stays unmentioned. A street address or web link gives no
    // subtitle, as the place row would then say the same thing twice.
    const Case cases[] = {
        {"three people: two names and the rest",
         {person("me@x.com", "Me", true), person("a@x.com", "Ann Lee"), person("b@x.com", "Bo Kim"), person("c@x.com", "Cy")},
         true, std::nullopt, QStringLiteral("Ann, Bo +1")},
        {"no one else: the join service", {person("me@x.com", "Me", true)}, true, QStringLiteral("Room 4"),
         QStringLiteral("Google Meet")},
        {"a room only", {}, false, QStringLiteral("Phone booth 3"), QStringLiteral("Phone booth 3")},
        {"a street address shows in the place row", {}, false, QStringLiteral("1 Market St, San Francisco, CA"), std::nullopt},
        {"a web link shows in the place row", {}, false, QStringLiteral("https://wiki.example.com/plan"), std::nullopt},
        {"nothing", {}, false, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        Meeting m = meeting();
        m.attendees = c.attendees;
        if (c.join)
            m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        m.location = c.location;
        // The subtitle takes the place already worked out for the row, so both rows rest on one
        // reading of the location.
        EXPECT_EQ(AgendaRowContent::subtitle(m, MeetingPlace::of(m)), c.subtitle) << c.name;
    }
}

TEST(AgendaRowContent, PreviewAndTravelOfEndedMeetings)
{
    // Thirty minutes of travel against a gap of ten: a warning that is worth showing for as long
    // as the meeting is still ahead.
    const TravelWarning warning{QStringLiteral("A"), 30, 10, false};
    const Meeting ended = meeting(-60);
    const Meeting upcoming = meeting(30);
    // An ended meeting has a preview just when a note exists, as nobody will prepare for it any
    // more. An upcoming one has it without a note too.
    EXPECT_FALSE(AgendaRowContent::showsPreview(ended, now, false, std::nullopt));
    EXPECT_TRUE(AgendaRowContent::showsPreview(ended, now, false, PrepState::ready(note(QStringLiteral("n")))));
    EXPECT_TRUE(AgendaRowContent::showsPreview(upcoming, now, false, std::nullopt));
    EXPECT_FALSE(AgendaRowContent::showsPreview(upcoming, now, true, PrepState::loading())) << "open: the card shows it";
    // The travel warning is dropped with the end of the meeting, and passed on unchanged before
    // it.
    EXPECT_EQ(AgendaRowContent::shownTravel(ended, now, warning), std::nullopt);
    EXPECT_EQ(AgendaRowContent::shownTravel(upcoming, now, warning), warning);
}

TEST(AgendaRowContent, TimeColumnIsTheLocalesShortTime)
{
    const QTimeZone seoul("Asia/Seoul");
    // Five past midnight UTC is 9:05 in Seoul, nine hours ahead. In New York, still on winter time
    // on this date and five hours behind, it is 19:05 of the day before. Formatting without
    // converting to the zone first would fail both.
    const QDateTime start(QDate(2026, 3, 2), QTime(0, 5), QTimeZone::utc());
    EXPECT_EQ(AgendaRowContent::timeText(start, seoul, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("9:05 AM"));
    EXPECT_EQ(AgendaRowContent::timeText(start, QTimeZone("America/New_York"), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("7:05 PM"));
    // Just the digits are pinned for Korean; the word for morning and its position are left to the
    // locale data.
    EXPECT_TRUE(AgendaRowContent::timeText(start, seoul, QLocale(QLocale::Korean, QLocale::SouthKorea)).contains(QStringLiteral("9:05")));
}

TEST(FreeTimeRowContent, LengthRoundsToWholeMinutesHalvesAwayFromZero)
{
    struct Case {
        double seconds;
        const char *text;
    };
    // Rounding comes before the split into hours and minutes. 5430 s are 90.5 minutes, rounded to
    // 91, so 1 hr 31 min; 3599 s round to 60 minutes and become "1 hr", where splitting first
    // would give "60 min". 2669.9 s are just under 44.5 and go down. Zero minutes read "0 hr", and
    // hours do not roll over into days.
    const Case cases[] = {
        {7200, "2 hr"},        {5400, "1 hr 30 min"}, {2700, "45 min"},      {2670, "45 min"},
        {2669.9, "44 min"},    {3600, "1 hr"},        {5430, "1 hr 31 min"}, {3599, "1 hr"},
        {29, "0 hr"},          {30, "1 min"},         {60 * 60 * 25, "25 hr"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FreeTimeRowContent::length(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    // The free time ends at 14:30:30. Its length rounds up to 31 minutes while the clock time
    // drops the seconds, so the two parts of the text differ by a minute on purpose of this case.
    const QDateTime start(QDate(2026, 3, 2), QTime(13, 0), QTimeZone::utc());
    EXPECT_EQ(FreeTimeRowContent::pillText(start, start.addSecs(5430), QTimeZone::utc(),
                                           QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Free · 1 hr 31 min · until 2:30 PM"));
}

TEST(PlaceLinkContent, TravelHelpSaysHowLateWithAFloorOfZero)
{
    struct Case {
        const char *title;
        int travel;
        int gap;
        bool estimate;
        int late;
        const char *help;
    };
    // Lateness is travel minus gap: 45 - 20 = 25. In the second row 25 - 28 = -3 is raised to 0,
    // so that the sentence has no negative minutes. The titles with %1 and %2 would break if
    // values were filled in one after another, since a later value would then land inside the
    // title.
    const Case cases[] = {
        {"Review", 45, 20, false, 25, "Leaving “Review” when it ends, you'd arrive about 25 min late (by car)."},
        {"Review", 25, 28, false, 0, "Leaving “Review” when it ends, you'd arrive about 0 min late (by car)."},
        {"Review", 13, 10, true, 3,
         "Leaving “Review” when it ends, you'd arrive about 3 min late (by car, estimated from distance)."},
        // A title holding the placeholders themselves stays as written.
        {"Cut costs by %1 to %2", 45, 20, false, 25,
         "Leaving “Cut costs by %1 to %2” when it ends, you'd arrive about 25 min late (by car)."},
        {"100%2 done", 13, 10, true, 3,
         "Leaving “100%2 done” when it ends, you'd arrive about 3 min late (by car, estimated from distance)."},
    };
    for (const auto &c : cases) {
        const TravelWarning w{QString::fromUtf8(c.title), c.travel, c.gap, c.estimate};
        EXPECT_EQ(PlaceLinkContent::minutesLate(w), c.late);
        EXPECT_EQ(PlaceLinkContent::travelHelp(w), QString::fromUtf8(c.help));
    }
}

TEST(PlaceLinkContent, LinkNamesAndTheOpenedEntryKeepOnlyTheHost)
{
    // The third field marks a map link and picks the accessible name; the label plays no part in
    // it. The capitals in the host check that the logged host comes out in lower case.
    const LocationLink map{QUrl(QStringLiteral("https://Maps.Google.com/?q=x")), QStringLiteral("x"), true};
    const LocationLink page{QUrl(QStringLiteral("https://wiki.example.com/secret-path?token=1")), QStringLiteral("wiki"), false};
    const LocationLink hostless{QUrl(QStringLiteral("mailto:a@b.c")), QStringLiteral("mail"), false};
    EXPECT_EQ(PlaceLinkContent::linkAccessibleName(map), QStringLiteral("Open map"));
    EXPECT_EQ(PlaceLinkContent::linkAccessibleName(page), QStringLiteral("Open link"));
    // The entry that is logged names the host, not the path or the token, which may be private to
    // the user.
    const Log::Fields fields = PlaceLinkContent::openedFields(page);
    EXPECT_EQ(fields.value(QStringLiteral("host")).toString(), QStringLiteral("wiki.example.com"));
    EXPECT_EQ(fields.value(QStringLiteral("map")).toBool(), false);
    EXPECT_EQ(PlaceLinkContent::openedFields(map).value(QStringLiteral("host")).toString(), QStringLiteral("maps.google.com"));
    // A mailto address has no host, so the key is left out instead of being logged with an empty
    // value.
    EXPECT_FALSE(PlaceLinkContent::openedFields(hostless).contains(QStringLiteral("host")));
    // The Korean address is opened in the map service that suits it, the English one in the other;
    // the help text has to name the one that opens.
    EXPECT_EQ(PlaceLinkContent::placeHelp(QStringLiteral("서울 중구 세종대로 110")), QStringLiteral("Open in Naver Map"));
    EXPECT_EQ(PlaceLinkContent::placeHelp(QStringLiteral("1 Market St")), QStringLiteral("Open in Google Maps"));
}

TEST(PrepPreviewContent, TheUsersEditWinsAndFailuresHideTheirMessage)
{
    using K = PrepPreviewContent::Kind;
    NoteEdit edit;
    edit.text = QStringLiteral("mine");
    struct Case {
        const char *name;
        std::optional<PrepState> state;
        bool withEdit;
        K kind;
        QString text;
    };
    // An edit replaces the text in two cases: with nothing asked, where the kind becomes userEdit,
    // and with a ready note, where the kind stays ready. While loading, the progress text is shown
    // in spite of the edit. The failed row carries an error message that must not reach the text,
    // so a fixed sentence stands in its place.
    const Case cases[] = {
        {"nothing asked, no edit", std::nullopt, false, K::nothing, QString()},
        {"nothing asked, an edit", std::nullopt, true, K::userEdit, QStringLiteral("mine")},
        {"ready", PrepState::ready(note(QStringLiteral("generated"))), false, K::ready, QStringLiteral("generated")},
        {"ready with an edit", PrepState::ready(note(QStringLiteral("generated"))), true, K::ready, QStringLiteral("mine")},
        {"loading", PrepState::loading(), true, K::loading, QStringLiteral("Preparing prep note from recent email…")},
        {"failed", PrepState::failed(QStringLiteral("HTTP 500 secret")), false, K::failed, QStringLiteral("Prep note failed")},
    };
    for (const auto &c : cases) {
        // The edit is passed as an optional, so a case without one differs from a case with an
        // empty text.
        const auto shown = PrepPreviewContent::of(c.state, c.withEdit ? std::optional(edit) : std::nullopt);
        EXPECT_EQ(shown.kind, c.kind) << c.name;
        EXPECT_EQ(shown.text, c.text) << c.name;
    }
}

TEST(EmptyScene, PickStepsOneSceneADayAndWraps)
{
    const auto &free = EmptyScene::free();
    const auto &finished = EmptyScene::finished();
    // The sizes are asserted, not just expected, because the test later indexes up to free[10] and
    // finished[2] and would run past a shorter list.
    ASSERT_EQ(free.size(), 11);
    ASSERT_EQ(finished.size(), 4);
    const QDate day(2026, 3, 2);
    // Day ordinal within the common era (1 January of year 1 is day 1).
    const qint64 ordinal = day.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1;
    // For this day the ordinal is 739677, and 739677 % 11 = 4; the next day gives 5. The third
    // argument is added to the ordinal before the remainder is taken, which is why a click and a
    // day have the same effect.
    EXPECT_EQ(EmptyScene::pickIndex(11, day, 0), ordinal % 11);
    EXPECT_EQ(EmptyScene::pickIndex(11, day.addDays(1), 0), (ordinal + 1) % 11);
    EXPECT_EQ(EmptyScene::pickIndex(11, day, 1), EmptyScene::pickIndex(11, day.addDays(1), 0)) << "a click is a day on";
    EXPECT_EQ(EmptyScene::pickIndex(11, day, 11), EmptyScene::pickIndex(11, day, 0)) << "after the last, the first again";
    // Comparing addresses shows that pick hands out an element of the list itself, not a copy, and
    // that the same input gives the same scene.
    EXPECT_EQ(&EmptyScene::pick(free, day, 3), &EmptyScene::pick(free, day, 3));
    // A negative sum wraps from the end.
    EXPECT_EQ(EmptyScene::pickIndex(4, day, -ordinal - 1), 3);
    EXPECT_EQ(EmptyScene::pickIndex(4, QDate(), 0), 0) << "an unknown day counts as 0";
    // The remainder of -1 by 4 is -1 in C++, which is no index; it has to be lifted by 4 to reach
    // 3.
    EXPECT_EQ(EmptyScene::pickIndex(4, QDate(), -1), 3);

    EXPECT_FALSE(finished[2].accent.has_value()) << "the third finished scene has no accent";
    EXPECT_EQ(finished[2].main.colors.size(), 2);
    EXPECT_EQ(free[0].quip, QStringLiteral("Your calendar went to the beach."));
    EXPECT_EQ(free[10].accent->symbol, QStringLiteral("tennisball.fill"));
}

TEST(EmptyScene, RestingPosesAreThePhaseFalsePoses)
{
    using M = EmptyScene::Motion;
    // The pose at phase false is not a neutral one: rise sits 2 lower, rock leans by 7 degrees and
    // pulse is drawn at 0.94. A scene that does not move is drawn this way, so changing one of
    // these values also changes the still picture.
    EXPECT_EQ(EmptyScene::pose(M::rise, false).offset, QPointF(0, 2));
    EXPECT_EQ(EmptyScene::pose(M::rise, false).opacity, 1.0);
    EXPECT_EQ(EmptyScene::pose(M::rise, true).opacity, 0.3);
    EXPECT_EQ(EmptyScene::pose(M::rock, false).degrees, 7.0);
    // Rock turns about the bottom edge, like something standing on the ground; spin does not.
    EXPECT_TRUE(EmptyScene::pose(M::rock, false).aboutBottom);
    EXPECT_FALSE(EmptyScene::pose(M::spin, false).aboutBottom);
    EXPECT_EQ(EmptyScene::pose(M::pulse, false).scale, 0.94);
    EXPECT_EQ(EmptyScene::pose(M::glide, true).offset, QPointF(5, -3));
}

} // namespace MeetingViewsContentTestCases
