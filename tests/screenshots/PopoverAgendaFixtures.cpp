// The popup's agenda on a model of its own: a full day with the hero, a live
// meeting under "Rest of today", free rows and "Earlier" folded and open, a
// row unfolded to its note, the brief card, another day's plain list, an
// empty day, a finished day and a day that failed to load.
#include "MeetingFixtures.h"
#include "ViewCatalogue.h"

#include "../testkit/AppModelViewPeer.h"

#include "App/AppModel.h"
#include "Presentation/PopoverViewState.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/DayKey.h"
#include "Support/UserDefaults.h"
#include "Views/Popover/PopoverAgenda.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using ViewCatalogue::text;

namespace {

// Draws the popup's agenda over a real AppModel that is never started: AppModelViewPeer puts in
// the time, meetings, notes and brief directly. Each shot follows the same order: the AgendaShot
// constructor makes the model, the shot function fills the model and the view state, and build()
// then creates the agenda from them. The models share one Store, so settings, notes and search
// index lie in a single temporary folder. Meetings are looked up by their full ID, such as
// "primary|hero".
constexpr int agendaWidth = 360;

// A coroutine that finishes with an empty map, so the model gets an answer of the right kind and
// no travel warnings.
QCoro::Task<std::map<QString, TravelWarning>> noTravel()
{
    co_return std::map<QString, TravelWarning>();
}

// Declared ahead because the lambda in Store's constructor calls store(), which is defined only
// after the struct.
struct Store;
Store &store();

// Settings, notes and search index in one temporary folder shared by every
// fixture model; the models are never started, so nothing else is read.
struct Store {
    // The folder must stay the first member: the others are built from its paths, and since
    // members are destroyed in reverse order they are gone before the folder is removed.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
    std::shared_ptr<SearchIndex> index = std::make_shared<SearchIndex>(dir.filePath(QStringLiteral("search.sqlite")));
    PrepNoteService notes{dir.filePath(QStringLiteral("prepnotes.json"))};
    Store()
    {
        AppSettings::registerDefaults(defaults);
        // The index's thread is stopped while the application is still there.
        qAddPostRoutine([] { store().index->close(); });
    }
};

Store &store()
{
    // Built on first use and kept until the program exits, so the plain pointers the models hold
    // into it stay valid while they live.
    static Store shared;
    return shared;
}

// The agenda with the model and view state it reads, all owned by this widget.
class AgendaShot : public QWidget {
public:
    AgendaShot()
    {
        AppModel::Dependencies d;
        d.defaults = &store().defaults;
        d.supportDirectory = store().dir.path();
        d.searchIndex = store().index;
        d.prepNotes = &store().notes;
        // With UTC the day's limits and the times shown match MeetingFixtures::now(); the
        // machine's own zone could move meetings to another day.
        d.timeZone = [] { return QTimeZone::utc(); };
        d.travelBuilder = [](std::vector<Meeting>) { return noTravel(); };
        model = std::make_unique<AppModel>(std::move(d));
        AppModelViewPeer::setNow(*model, MeetingFixtures::now());
        AppModelViewPeer::setHasKavriKey(*model, true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
    }
    ~AgendaShot() override
    {
        // The agenda refers to model and state, which are members and so are destroyed before the
        // QWidget base deletes its children. Without this line the agenda would outlive both.
        delete agenda;
    }

    // Builds the agenda once the model holds the fixture's state.
    AgendaShot *build()
    {
        agenda = new PopoverAgenda(*model, state, this);
        MeetingServices services = MeetingFixtures::inertServices();
        // The services go in before redraw(), so what it draws already has the inert ones.
        agenda->setServices(services);
        agenda->redraw();
        layout()->addWidget(agenda);
        return this;
    }

    std::unique_ptr<AppModel> model;
    PopoverViewState state;
    // Null until build() runs; deleting it while null does nothing.
    PopoverAgenda *agenda = nullptr;
};

PrepNote note(const Meeting &meeting, const QString &text)
{
    PrepNote n;
    // The note carries the ID of its own meeting, and is dated half an hour before now(), at
    // 09:30.
    n.meetingID = meeting.id;
    n.text = text;
    n.generatedAt = MeetingFixtures::now().addSecs(-1800);
    return n;
}

// Times count from 10:00, so 5 and 30 give a meeting from 10:05 to 10:35. A short ID like "hero"
// ends up as "primary|hero" in the meeting's id.
Meeting at(const char *id, const char *english, const char *korean, int minutesFromNow, int minutes = 30)
{
    return MeetingFixtures::meeting(QString::fromUtf8(id), text(english, korean), minutesFromNow, minutes);
}

Meeting allDayMeeting(const char *id, const char *english, const char *korean)
{
    // Ten hours back from 10:00 is midnight, and 1440 minutes is one full day.
    Meeting m = MeetingFixtures::meeting(QString::fromUtf8(id), text(english, korean), -600, 1440);
    m.isAllDay = true;
    m.joinURL.reset();
    m.attendees.clear();
    return m;
}

// Today at 10:00: two meetings over, one live since 9:50, the hero at 10:05,
// an hour and a half free, then the afternoon.
std::vector<Meeting> fullDay()
{
    Meeting standup = at("standup", "Team standup", "팀 스탠드업", -120, 15);
    Meeting oneOnOne = at("one", "1:1 with Jordan", "조던과 1:1", -60, 30);
    oneOnOne.joinURL.reset();
    // Runs from 09:50 to 10:30, so it is still going when the hero starts at 10:05.
    Meeting live = at("live", "Design review", "디자인 리뷰", -10, 40);
    Meeting hero = at("hero", "Q2 Roadmap review", "2분기 로드맵 검토", 5, 30);
    // Starts at 13:00. The hero ends at 10:35, which leaves 2 hours 25 minutes between the two.
    Meeting customer = at("customer", "Customer call with Northwind", "노스윈드 고객 통화", 180, 45);
    Meeting planning = at("planning", "Quarterly planning", "분기 계획", 240, 60);
    planning.location = ViewCatalogue::outside(QStringLiteral("Room 4B"));
    Meeting hiring = at("hiring", "Hiring sync", "채용 싱크", 390, 30);
    return {allDayMeeting("holiday", "Release freeze", "릴리스 동결"), standup, oneOnOne, live, hero, customer, planning, hiring};
}

QString readyText()
{
    return text("Goal: agree the roadmap before the board review. Bring the hiring numbers and last quarter's notes.",
                "목표: 이사회 검토 전에 로드맵 합의. 채용 수치와 지난 분기 메모를 준비하세요.");
}

// Fills the model first, then the view state, and builds last. The unfolded argument must be a
// full ID such as "primary|customer".
AgendaShot *fullDayShot(bool earlierOpen, std::optional<QString> unfolded = std::nullopt, bool briefOpen = false)
{
    auto *shot = new AgendaShot;
    AppModel &model = *shot->model;
    const std::vector<Meeting> meetings = fullDay();
    AppModelViewPeer::setToday(model, meetings);
    for (const Meeting &m : meetings) {
        // Meetings are picked by the short event ID, but their prep state is stored under the full
        // one. The all-day entry, the 1:1 and the live meeting match none of these tests and keep
        // no note.
        if (m.eventID == QStringLiteral("hero") || m.eventID == QStringLiteral("standup") ||
            m.eventID == QStringLiteral("customer"))
            AppModelViewPeer::setPrep(model, m.id, PrepState::ready(note(m, readyText())));
        if (m.eventID == QStringLiteral("planning"))
            AppModelViewPeer::setPrep(model, m.id, PrepState::loading());
        if (m.eventID == QStringLiteral("hiring"))
            AppModelViewPeer::setPrep(model, m.id,
                                      PrepState::failed(text("The AI service did not answer.", "AI 서비스가 응답하지 않았습니다.")));
    }
    if (briefOpen) {
        // The key comes from the model's own day and time zone, and the same key is used to store
        // the brief and to open it. Stored under another key, the brief would not belong to the
        // day on show.
        const QString key = DayKey::of(model.displayedDay(), model.timeZone());
        DailyBrief brief;
        brief.day = key;
        brief.generatedAt = MeetingFixtures::now().addSecs(-3 * 3600);
        brief.summary = text("Five meetings; the roadmap review needs the hiring numbers. The afternoon is free until 1 PM.",
                             "회의 다섯 개. 로드맵 검토에는 채용 수치가 필요합니다. 오후 1시까지는 비어 있습니다.");
        // The focus points at the hero by its full ID, and 300 seconds after now() is 10:05, that
        // meeting's start.
        brief.focus = {DailyBrief::Focus{text("Bring the hiring numbers to the roadmap review", "로드맵 검토에 채용 수치 준비"),
                                         QStringLiteral("primary|hero"), MeetingFixtures::now().addSecs(300)}};
        // These figures are fixed and not added up from fullDay(), so a change to the meetings
        // does not reach them.
        brief.stats.count = 5;
        brief.stats.totalMinutes = 185;
        brief.sources = std::vector<DailyBrief::Source>{};
        AppModelViewPeer::setBrief(model, key, brief);
        AppModelViewPeer::setBriefOpen(model, key, true);
    }
    shot->state.setShowEarlier(earlierOpen);
    if (unfolded)
        shot->state.setExpandedID(*unfolded);
    return shot->build();
}

Attendee longPerson(const char *name, const char *email)
{
    Attendee a;
    a.name = ViewCatalogue::outside(QString::fromUtf8(name));
    a.email = QString::fromUtf8(email);
    return a;
}

// Long titles, long names and long job titles, with one row's note open on its people.
AgendaShot *longNamesShot()
{
    auto *shot = new AgendaShot;
    AppModel &model = *shot->model;
    Attendee self = longPerson("Me", "me@example.com");
    self.isSelf = true;
    const std::vector<Attendee> people{
        self, longPerson("Maximiliana Alexandra Konstantinopoulou-Vanderbilt", "max@partner.example"),
        longPerson("Bartholomew Fitzgerald-Worthington III", "bart@partner.example"),
        longPerson("황보 서연 크리스티나", "seoyeon@example.kr")};
    std::vector<Meeting> meetings{
        at("standup", "Team standup", "팀 스탠드업", -120, 15),
        at("hero", "Quarterly business review with the regional alliance partners and the EMEA leadership",
           "지역 제휴 파트너 및 EMEA 리더십과 함께하는 분기별 비즈니스 검토 회의", 5, 30),
        at("customer", "Customer escalation call: Northwind Traders enterprise renewal and pricing",
           "고객 에스컬레이션 통화: 노스윈드 트레이더스 엔터프라이즈 갱신 및 가격", 180, 45),
        at("planning", "Quarterly planning", "분기 계획", 240, 60)};
    for (Meeting &m : meetings)
        m.attendees = people;
    AppModelViewPeer::setToday(model, meetings);
    for (const Meeting &m : meetings)
        if (m.eventID != QStringLiteral("planning"))
            AppModelViewPeer::setPrep(model, m.id, PrepState::ready(note(m, readyText())));
    std::vector<BriefItem> briefs;
    for (const Attendee &a : people) {
        // The user gets no brief, so the four attendees give three items.
        if (a.isSelf)
            continue;
        BriefItem item;
        item.brief.email = a.email;
        item.brief.name = a.name.value_or(QString());
        item.brief.headline = text("Senior Principal Vice President of Strategic Partnerships and Global Alliances, EMEA",
                                   "EMEA 전략적 파트너십 및 글로벌 제휴 담당 수석 부사장");
        // True for the two addresses ending in partner.example and false for the third.
        item.brief.isExternal = a.email.endsWith(QStringLiteral("partner.example"));
        item.brief.meetingsCount = 12;
        item.brief.lastMeeting = MeetingFixtures::now().addDays(-9);
        item.brief.lastMeetingTitle = text("Quarterly partnership planning with the regional alliance teams",
                                           "지역 제휴 팀과의 분기별 파트너십 계획");
        briefs.push_back(item);
    }
    // The people are stored under the same meeting ID that is unfolded next, so they appear in the
    // open row.
    AppModelViewPeer::setPeople(model, QStringLiteral("primary|customer"), briefs);
    shot->state.setExpandedID(QStringLiteral("primary|customer"));
    return shot->build();
}

AgendaShot *otherDayShot()
{
    auto *shot = new AgendaShot;
    AppModel &model = *shot->model;
    // One day in minutes, added to move a meeting to tomorrow: day - 120 is 08:00, day + 60 is
    // 11:00 and day + 300 is 15:00.
    const int day = 24 * 60;
    std::vector<Meeting> meetings{
        allDayMeeting("trip", "Berlin trip", "베를린 출장"),
        at("o1", "Breakfast with the founders", "창업자들과 조찬", day - 120, 60),
        at("o2", "Vendor security review", "공급업체 보안 검토", day + 60, 45),
        at("o3", "Board prep", "이사회 준비", day + 300, 60),
    };
    // allDayMeeting() dates its meeting today, so start and end both move a day. The comma joins
    // the two assignments into one statement, which keeps both under the if.
    for (Meeting &m : meetings)
        if (m.isAllDay)
            m.start = m.start.addDays(1), m.end = m.end.addDays(1);
    // The offset 1 is tomorrow and has to agree with the dates given above.
    AppModelViewPeer::setDay(model, 1, meetings);
    return shot->build();
}

// With both flags false the model is left untouched, which is the empty day. A finished day has
// two meetings that end at 08:15 and 09:15, both before now().
AgendaShot *emptyShot(bool finished, bool failed)
{
    auto *shot = new AgendaShot;
    AppModel &model = *shot->model;
    if (finished)
        AppModelViewPeer::setToday(model, {at("e1", "Team standup", "팀 스탠드업", -120, 15),
                                           at("e2", "Design review", "디자인 리뷰", -90, 45)});
    if (failed)
        AppModelViewPeer::failToday(model, text("The calendar could not be reached.", "캘린더에 연결할 수 없습니다."));
    return shot->build();
}

} // namespace

// Each lambda makes a new AgendaShot with its own model and view state, so an unfolded row or an
// open brief in one picture does not carry over to the next.
void addPopoverAgenda(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family agenda{QStringLiteral("popover-agenda"), {}};
    agenda.views = {
        {QStringLiteral("full-day"), [] { return fullDayShot(false); }, agendaWidth},
        {QStringLiteral("earlier-open"), [] { return fullDayShot(true); }, agendaWidth},
        {QStringLiteral("row-unfolded"), [] { return fullDayShot(false, QStringLiteral("primary|customer")); }, agendaWidth},
        {QStringLiteral("brief-open"), [] { return fullDayShot(false, std::nullopt, true); }, agendaWidth},
        {QStringLiteral("another-day"), [] { return otherDayShot(); }, agendaWidth},
        {QStringLiteral("long-names"), [] { return longNamesShot(); }, agendaWidth},
        {QStringLiteral("empty-day"), [] { return emptyShot(false, false); }, agendaWidth},
        {QStringLiteral("finished-day"), [] { return emptyShot(true, false); }, agendaWidth},
        {QStringLiteral("failed-day"), [] { return emptyShot(false, true); }, agendaWidth},
    };
    families.append(agenda);
}
