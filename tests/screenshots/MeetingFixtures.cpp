// The meeting views in their states: the hero card live and next (with and
// without a join link, all-day, hosting, long and Korean titles, a travel
// warning, a note being made, a ready note, a failed one); agenda rows
// upcoming, live, ended, declined, hovered, with place and travel warning;
// free-time rows; the empty-day scenes; the place and location links; the
// prep preview's states.
#include "MeetingFixtures.h"
#include "ViewCatalogue.h"

#include "Presentation/EmptyScene.h"
#include "Views/Meeting/AgendaRow.h"
#include "Views/Meeting/EmptySceneView.h"
#include "Views/Meeting/FreeTimeRow.h"
#include "Views/Meeting/HeroCard.h"
#include "Views/Meeting/LocationLinkView.h"
#include "Views/Meeting/PlaceLink.h"
#include "Views/Meeting/PrepPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

using ViewCatalogue::hovered;
using ViewCatalogue::text;

namespace {
// Makes the meeting widgets in fixed states and appends them to the caller's list as families of
// named views, each with a lambda that builds the widget when it is run. For a card or a row the
// lambda calls meeting(), which places the times around the fixed now(), wraps the result with
// state(), changes the fields that set this view apart and hands it to hero() or row(). Cards,
// rows and links get inertServices(), so a click on one of them opens nothing. column() stacks
// several widgets into one picture.
class InertBrowser final : public BrowserOpener {
public:
    bool open(const QUrl &) override { return false; }
};

Attendee meetingAttendee(const char *name, const char *email)
{
    Attendee a;
    // A null name leaves the optional unset, so the attendee has an email and no name; converting
    // it anyway would give a name that is present but empty.
    if (name)
        a.name = ViewCatalogue::outside(QString::fromUtf8(name));
    a.email = QString::fromUtf8(email);
    return a;
}

PrepNote note(const QString &text)
{
    PrepNote n;
    // The ID is the same for every note made here and matches no meeting from meeting(), whose IDs
    // start with "primary|". The note reaches its view inside a PrepState, with no lookup by ID on
    // the way.
    n.meetingID = QStringLiteral("fixture");
    n.text = text;
    // Ten minutes before the fixed time, so 09:50 UTC.
    n.generatedAt = MeetingFixtures::now().addSecs(-600);
    return n;
}

QString noteText()
{
    return text("Goal: agree the Q3 hiring plan. Dana asked for salary bands before the meeting; bring the headcount sheet "
                "and the onboarding owner question.",
                "목표: 3분기 채용 계획 합의. 다나가 회의 전에 급여 범위를 요청했습니다. 인원 현황표와 온보딩 담당자 질문을 준비하세요.");
}

// Stacks the widgets in list order. Adding them to the layout makes the holder their parent, so
// deleting the returned widget deletes them too; the holder itself has no parent and belongs to
// the caller.
QWidget *column(const QList<QWidget *> &widgets, int spacing = 6)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    // Without this the style's default margins would make each widget narrower than the width
    // asked for the view.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return holder;
}

// Live and expanded are passed on as given, not worked out from the times, so the caller must keep
// them in step with the meeting: one from 09:50 to 10:35 spans now() and goes with live = true.
HeroCard *hero(MeetingViewState state, bool live, bool expanded = false)
{
    return new HeroCard(std::move(state), live, expanded, {}, MeetingFixtures::inertServices());
}

// No live flag is passed here, so an ended, a live and a coming row differ only by what their
// state holds.
AgendaRow *row(MeetingViewState state)
{
    return new AgendaRow(std::move(state), false, {}, MeetingFixtures::inertServices());
}

TravelWarning travel(bool estimate)
{
    // The title and numbers are fixed, so two warnings differ only in the estimate flag.
    return {text("Design review", "디자인 리뷰"), 25, 15, estimate};
}

constexpr int cardWidth = 360;
} // namespace

namespace MeetingFixtures {

QDateTime now()
{
    // A fixed instant in UTC keeps the pictures the same whatever the machine's clock and time
    // zone say.
    return QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
}

// Negative minutesFromNow puts the start in the past: -10 with 45 minutes runs from 09:50 to 10:35
// and is under way at now(), while -60 with 15 is over by 09:15.
Meeting meeting(const QString &id, const QString &title, int minutesFromNow, int minutes)
{
    Meeting m;
    // The full ID joins calendar and event, so "live" becomes "primary|live". Code that looks a
    // meeting up by m.id needs this form; m.eventID keeps the short one.
    m.id = QStringLiteral("primary|") + id;
    m.eventID = id;
    m.calendarID = QStringLiteral("primary");
    m.title = title;
    // The cast comes before the multiplication so the product is worked out in 64 bits, as addSecs
    // takes it.
    m.start = now().addSecs(qint64(minutesFromNow) * 60);
    m.end = m.start.addSecs(qint64(minutes) * 60);
    Attendee self = meetingAttendee("Me", "me@example.com");
    self.isSelf = true;
    // Self is in the list as well, so it holds four people; a view that needs a meeting without
    // people has to clear the list.
    m.attendees = {self, meetingAttendee("Mina Park", "mina@example.com"), meetingAttendee("Jordan Reyes", "jordan@example.com"),
                   meetingAttendee("김서연", "seoyeon@example.kr")};
    m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    m.htmlLink = QUrl(QStringLiteral("https://www.google.com/calendar/event?eid=abc"));
    return m;
}

MeetingViewState state(Meeting meeting)
{
    // The prep state and travel warning keep their defaults; a fixture that needs either sets it
    // on the returned value.
    MeetingViewState s;
    s.meeting = std::move(meeting);
    s.now = now();
    s.hasKavriKey = true;
    return s;
}

MeetingServices inertServices()
{
    MeetingServices services;
    services.browser = std::make_shared<InertBrowser>();
    // The callbacks are set to lambdas that do nothing rather than left unset, so a widget that
    // calls one has something to call.
    services.openMap = [](const QString &) {};
    services.prefetchPlace = [](const QString &) {};
    return services;
}

} // namespace MeetingFixtures

// Appends six families and leaves what the list already holds alone. The lambdas capture nothing,
// so they can run after this function has returned, in whatever order, and each run builds new
// widgets.
void addMeetingViews(QList<ViewCatalogue::Family> &families)
{
    using namespace MeetingFixtures;

    ViewCatalogue::Family heroes{QStringLiteral("meeting-hero"), {}};
    heroes.views = {
        {QStringLiteral("live-ready-note"),
         [] {
             // Runs from 09:50 to 10:35, so it agrees with the live flag passed to hero() below.
             auto s = state(meeting(QStringLiteral("live"), text("Weekly product sync", "주간 제품 싱크"), -10, 45));
             s.meeting.isOrganizedByMe = true;
             s.meeting.location = ViewCatalogue::outside(QStringLiteral("Room 4A, 1 Market St, San Francisco"));
             s.prepState = PrepState::ready(note(noteText()));
             return hero(s, true);
         },
         cardWidth},
        {QStringLiteral("next-loading"),
         [] {
             // Starts at 10:25. The long title, the place and the travel warning together give the
             // card much to fit in while its note is still loading.
             auto s = state(meeting(QStringLiteral("next"),
                                    text("Quarterly planning with the partner team about the roadmap and the budget for next year",
                                         "내년 로드맵과 예산에 관한 파트너 팀과의 분기 계획 회의"),
                                    25, 60));
             s.prepState = PrepState::loading();
             s.meeting.location = ViewCatalogue::outside(QStringLiteral("서울특별시 중구 세종대로 110"));
             s.travel = travel(true);
             return hero(s, false);
         },
         cardWidth},
        {QStringLiteral("next-no-join-failed"),
         [] {
             auto s = state(meeting(QStringLiteral("nojoin"), text("1:1 with Mina", "미나와 1:1"), 90));
             // meeting() fills in both links, so they have to be cleared for a card without a way
             // to join. The location set next is itself a map link instead of an address.
             s.meeting.joinURL.reset();
             s.meeting.htmlLink.reset();
             s.meeting.location = QStringLiteral("https://maps.google.com/?q=Blue+Bottle+Coffee");
             s.prepState = PrepState::failed(ViewCatalogue::outside(QStringLiteral("server error")));
             return hero(s, false);
         },
         cardWidth},
        {QStringLiteral("all-day-alone"),
         [] {
             // Ten hours before 10:00 is midnight, and 24 * 60 minutes later is the next midnight,
             // so the meeting covers exactly the fixed day in UTC.
             auto s = state(meeting(QStringLiteral("allday"), text("Offsite", "워크숍"), -600, 24 * 60));
             s.meeting.isAllDay = true;
             s.meeting.isOrganizedByMe = true;
             // This removes self too, leaving an all-day meeting with nobody listed.
             s.meeting.attendees.clear();
             s.meeting.joinURL = QUrl(QStringLiteral("https://zoom.us/j/123"));
             return hero(s, true);
         },
         cardWidth},
        {QStringLiteral("expanded"),
         [] {
             auto s = state(meeting(QStringLiteral("expanded"), text("Design review", "디자인 리뷰"), 5));
             s.prepState = PrepState::ready(note(noteText()));
             return hero(s, false, true);
         },
         cardWidth},
    };
    families.append(heroes);

    ViewCatalogue::Family rows{QStringLiteral("agenda-rows"), {}};
    rows.views = {
        {QStringLiteral("day"),
         [] {
             // From 09:00 to 09:15, so it is over at now(), yet it still carries a ready note.
             auto ended = state(meeting(QStringLiteral("ended"), text("Stand-up", "스탠드업"), -60, 15));
             ended.prepState = PrepState::ready(note(noteText()));
             auto live = state(meeting(QStringLiteral("live"), text("Weekly product sync", "주간 제품 싱크"), -10, 45));
             auto hosting = state(meeting(QStringLiteral("host"), text("Hiring debrief", "채용 회고"), 60));
             hosting.meeting.isOrganizedByMe = true;
             auto placed = state(meeting(QStringLiteral("place"), text("Lunch with the partner team at the new place downtown",
                                                                       "시내 새 식당에서 파트너 팀과 점심"),
                                         120, 60));
             // With the join link gone, the row has the place and the travel warning to show
             // instead.
             placed.meeting.joinURL.reset();
             placed.meeting.location = ViewCatalogue::outside(QStringLiteral("1 Market St, San Francisco, CA"));
             placed.travel = travel(false);
             auto declined = state(meeting(QStringLiteral("declined"), text("Optional: town hall", "선택: 타운홀"), 200));
             // The answer is held as a string, so this exact word is what marks the row as
             // declined.
             declined.meeting.selfResponse = QStringLiteral("declined");
             declined.meeting.attendees.clear();
             declined.meeting.joinURL = QUrl(QStringLiteral("https://zoom.us/j/999"));
             declined.prepState = PrepState::failed(ViewCatalogue::outside(QStringLiteral("x")));
             // No people, no join link and no note: the location is the one detail added to this
             // row.
             auto roomOnly = state(meeting(QStringLiteral("room"), text("Focus time", "집중 시간"), 300));
             roomOnly.meeting.attendees.clear();
             roomOnly.meeting.joinURL.reset();
             roomOnly.meeting.location = text("Phone booth 3", "폰부스 3");
             // The rows are listed by start time (09:00, 09:50, 11:00, 12:00, 13:20, 15:00), and
             // zero spacing lets them touch.
             return column({row(ended), row(live), row(hosting), row(placed), row(declined), row(roomOnly)}, 0);
         },
         cardWidth},
        {QStringLiteral("hovered-and-loading"),
         [] {
             auto upcoming = state(meeting(QStringLiteral("hover"), text("Design review", "디자인 리뷰"), 30));
             upcoming.meeting.location = ViewCatalogue::outside(QStringLiteral("1 Market St, San Francisco, CA"));
             upcoming.prepState = PrepState::loading();
             auto ended = state(meeting(QStringLiteral("endedhover"), text("Stand-up", "스탠드업"), -60, 15));
             // Each row is hovered on its own before it goes into the column, so both appear under
             // the pointer in one picture.
             return column({hovered(row(upcoming)), hovered(row(ended))}, 0);
         },
         cardWidth},
    };
    families.append(rows);

    ViewCatalogue::Family free{QStringLiteral("free-time"), {}};
    free.views = {
        {QStringLiteral("gaps"),
         [] {
             // All four gaps start at 10:00, so they are samples of length and not a schedule: 1
             // hour, 1 hour 30 minutes 30 seconds, 45 minutes and 2 hours. The second is not a
             // whole number of minutes.
             const QDateTime start = now();
             return column({new FreeTimeRow(start, start.addSecs(3600)), new FreeTimeRow(start, start.addSecs(5430)),
                            new FreeTimeRow(start, start.addSecs(45 * 60)), new FreeTimeRow(start, start.addSecs(2 * 3600))},
                           0);
         },
         cardWidth},
        {QStringLiteral("narrow"), [] { return new FreeTimeRow(now(), now().addSecs(5430)); }, 200},
    };
    families.append(free);

    ViewCatalogue::Family scenes{QStringLiteral("empty-scenes"), {}};
    scenes.views = {
        {QStringLiteral("free-day"),
         [] {
             auto *grid = new QWidget;
             auto *layout = new QVBoxLayout(grid);
             layout->setContentsMargins(0, 0, 0, 0);
             QHBoxLayout *line = nullptr;
             const auto &all = EmptyScene::free();
             for (int i = 0; i < all.size(); ++i) {
                 // Opens a new line before every fourth scene. Since 0 % 4 is 0, the first pass
                 // sets the line before it is used; six scenes would make a line of four and a
                 // line of two.
                 if (i % 4 == 0) {
                     line = new QHBoxLayout;
                     layout->addLayout(line);
                 }
                 line->addWidget(new EmptySceneView(all[i]));
             }
             // Only the last line gets the stretch, which keeps its scenes to the left when it has
             // fewer than four.
             line->addStretch();
             return grid;
         }},
        {QStringLiteral("finished-day"),
         [] {
             auto *holder = new QWidget;
             auto *layout = new QHBoxLayout(holder);
             layout->setContentsMargins(0, 0, 0, 0);
             for (const auto &scene : EmptyScene::finished())
                 layout->addWidget(new EmptySceneView(scene));
             return holder;
         }},
    };
    families.append(scenes);

    ViewCatalogue::Family links{QStringLiteral("place-links"), {}};
    links.views = {
        {QStringLiteral("links"),
         [] {
             // LocationLink::from() returns an optional, so each link is tested before it is
             // dereferenced, and text that gives no link just leaves its widget out. The second
             // text has a word in front of its URL.
             auto map = LocationLink::from(QStringLiteral("https://maps.google.com/?q=Blue+Bottle"), std::nullopt);
             auto page = LocationLink::from(QStringLiteral("Agenda https://wiki.example.com/q3-plan"), std::nullopt);
             QList<QWidget *> list;
             list.append(new PlaceLink(ViewCatalogue::outside(QStringLiteral("1 Market St, San Francisco, CA")), std::nullopt, false, inertServices()));
             list.append(hovered(new PlaceLink(ViewCatalogue::outside(QStringLiteral("서울특별시 중구 세종대로 110")), travel(true), false, inertServices())));
             list.append(new PlaceLink(ViewCatalogue::outside(QStringLiteral("1 Market St, San Francisco, CA")), travel(false), true, inertServices()));
             if (map)
                 list.append(new LocationLinkView(*map, false, inertServices()));
             if (page)
                 list.append(new LocationLinkView(*page, true, inertServices()));
             // A link whose path, once decoded, is outside text of its own.
             if (!ViewCatalogue::hostileImage().isEmpty()) {
                 // Percent-encoding yields plain ASCII, so reading it as Latin-1 loses nothing,
                 // and whatever characters the text holds can stand in the URL's path.
                 const QString path = QString::fromLatin1(QUrl::toPercentEncoding(ViewCatalogue::outside(QStringLiteral("plan"))));
                 if (auto odd = LocationLink::from(QStringLiteral("https://wiki.example.com/") + path, std::nullopt))
                     list.append(new LocationLinkView(*odd, false, inertServices()));
             }
             return column(list);
         },
         cardWidth},
    };
    families.append(links);

    ViewCatalogue::Family previews{QStringLiteral("prep-preview"), {}};
    previews.views = {
        {QStringLiteral("states"),
         [] {
             const Meeting m = meeting(QStringLiteral("p"), QStringLiteral("p"), 30);
             NoteEdit edit;
             // The edit carries the ID of the meeting it is shown with, "primary|p".
             edit.meetingID = m.id;
             edit.text = text("My own words: ask Dana about the salary bands first.", "내 메모: 다나에게 급여 범위를 먼저 물어보기.");
             // The cases in order: a ready note with the flag off and on, a ready note with an
             // edit over it, an edit without any prep state, loading, and failed.
             return column({new PrepPreview(m, PrepState::ready(note(noteText())), std::nullopt, false, {}, {}),
                            new PrepPreview(m, PrepState::ready(note(noteText())), std::nullopt, true, {}, {}),
                            new PrepPreview(m, PrepState::ready(note(noteText())), edit, false, {}, {}),
                            new PrepPreview(m, std::nullopt, edit, true, {}, {}),
                            new PrepPreview(m, PrepState::loading(), std::nullopt, false, {}, {}),
                            new PrepPreview(m, PrepState::failed(ViewCatalogue::outside(QStringLiteral("boom"))), std::nullopt, false, {}, {})},
                           10);
         },
         cardWidth},
    };
    families.append(previews);
}
