// The day strip with its brief button, the empty-day panels and the daily
// brief card, in their states.
#include "ViewCatalogue.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Popover/BriefIconButton.h"
#include "Views/Popover/DayStrip.h"
#include "Views/Popover/EmptyAgenda.h"
#include "Views/Popover/MorningBriefCard.h"
#include "Views/Shared/DisclosureHeader.h"
#include "Views/Shared/Glyph.h"

#include <QVBoxLayout>

using ViewCatalogue::hovered;
using ViewCatalogue::text;

namespace {
// The width every view below asks for, except the narrow brief card, which takes 300.
constexpr int popoverWidth = 360;
// One fixed date for everything at() builds, so the pictures don't change with the day they are
// taken.
const QDate day(2026, 3, 2);

// Without a time zone argument QDateTime uses local time, so at(9, 0) means nine o'clock on the
// machine's own clock, whatever its zone.
QDateTime at(int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute));
}

// Start and end stay at their defaults; the isAllDay flag alone tells the strip what kind of event
// this is.
Meeting allDay(const char *id, const char *english, const char *korean)
{
    Meeting meeting;
    meeting.id = QString::fromUtf8(id);
    meeting.title = text(english, korean);
    meeting.isAllDay = true;
    return meeting;
}

// Returns the first count events in table order, so allDayEvents(2) is a1 and a2. The count must
// be from 0 to 5, because the range is taken from the table without a check.
std::vector<Meeting> allDayEvents(int count)
{
    const std::vector<Meeting> all = {
        allDay("a1", "Company offsite", "회사 워크숍"),
        allDay("a2", "Mina's birthday", "민아 생일"),
        allDay("a3", "Release freeze", "릴리스 동결"),
        allDay("a4", "Conference", "컨퍼런스"),
        allDay("a5", "On call", "당직"),
    };
    // The braces hold two iterators, which select the vector's range constructor: the chosen
    // meetings are copied, and a count of 0 gives an empty list.
    return {all.begin(), all.begin() + count};
}

// The singular has its own wording. For other counts the number goes in after text() has returned,
// so both languages must keep the %1: countLabel(4) gives "4 meetings" in English.
QString countLabel(int meetings)
{
    return meetings == 1 ? text("1 meeting", "회의 1개")
                         : text("%1 meetings", "회의 %1개").arg(meetings);
}

// The last member is the click handler. It is set but does nothing, so the button is complete
// without a brief behind it.
BriefButtonState briefState(bool unseen, bool loading, bool expanded)
{
    return {unseen, loading, expanded, [] {}};
}

// Stand-in pictures for the empty-day panel: one symbol per scene.
EmptyAgenda::Scene fixtureScene(EmptyAgendaContent::SceneList list, const QDateTime &, int shift, QWidget *parent)
{
    // Plain pointers to literals let the tables below be static; the strings and the color are
    // only turned into Qt values for the entry that is picked.
    struct Entry {
        const char16_t *symbol;
        Theme::Color color;
        const char *english;
        const char *korean;
    };
    static const Entry free[] = {
        {u"beach.umbrella.fill", Theme::Color::orange, "Your calendar went to the beach.", "캘린더가 바닷가로 떠났어요."},
        {u"cat.fill", Theme::Color::brown, "Even the calendar is napping.", "캘린더도 낮잠 중이에요."},
        {u"paperplane.fill", Theme::Color::blue, "Clear skies. Nothing on the radar.", "맑은 하늘, 레이더에 아무것도 없어요."},
    };
    static const Entry finished[] = {
        {u"party.popper.fill", Theme::Color::orange, "That's a wrap. Every meeting done.", "모든 회의를 마쳤어요."},
        {u"trophy.fill", Theme::Color::yellow, "Meeting marathon: complete.", "회의 마라톤 완주!"},
    };
    // Any list other than free is drawn from the finished table.
    const bool isFree = list == EmptyAgendaContent::SceneList::free;
    // The remainder wraps the shift round the table, so each click can move on without end: shift
    // 4 gives free[1], the cat, or finished[0]. The divisors must match the table lengths, 3 and
    // 2, and shift must not be negative, since % keeps the sign.
    const Entry &entry = isFree ? free[shift % 3] : finished[shift % 2];
    // The glyph is created under the panel's widget, which then owns it, so the returned scene
    // carries a pointer that nobody has to delete.
    auto *glyph = new Glyph(QString::fromUtf16(entry.symbol), 38, QFont::Normal, parent);
    glyph->setColor(Theme::shared().color(entry.color));
    // One size for all symbols, so scenes with wide and narrow pictures take up the same room in
    // the panel.
    glyph->setFixedSize(96, 72);
    return {glyph, text(entry.english, entry.korean)};
}

// Builds the same brief each time apart from two parts. Without summary the field stays unset,
// which is what the summary-failed views show; without sources the card has no source list to
// open.
DailyBrief sampleBrief(bool summary, bool sources)
{
    DailyBrief brief;
    brief.day = day.toString(Qt::ISODate);
    brief.generatedAt = at(7, 5);
    if (summary)
        brief.summary = text("Four meetings, two of them yours to run. The design review needs the new mock-ups; "
                             "keep the afternoon gap for the quarterly plan.",
                             "회의 4개 중 2개를 직접 진행합니다. 디자인 리뷰에는 새 시안이 필요하고, "
                             "오후 빈 시간은 분기 계획에 쓰세요.");
    DailyBrief::Focus review{text("Bring the new mock-ups to the design review", "디자인 리뷰에 새 시안 가져가기"),
                             QStringLiteral("m2"), at(10, 30)};
    // This item has neither a meeting id nor a time, so it stands for advice that belongs to no
    // single meeting. Its text is long to show how the card handles more than one line.
    DailyBrief::Focus plan{text("Block the free afternoon for the quarterly plan; the draft is due Friday and "
                                "finance still waits for the hiring numbers",
                                "오후 빈 시간을 분기 계획에 쓰세요. 초안 마감은 금요일이고 재무팀이 아직 채용 "
                                "숫자를 기다리고 있습니다"),
                           std::nullopt, std::nullopt};
    DailyBrief::Focus oneOnOne{text("Ask Jordan about the launch date", "조던에게 출시일 묻기"), QStringLiteral("m1"),
                               at(9, 0)};
    // The order here is the order the card receives, not the order of construction above: 9:00,
    // then 10:30, then the item without a time.
    brief.focus = {oneOnOne, review, plan};
    // These figures are written by hand, not counted from the data above, so they have to be kept
    // in step with the summary: four meetings, two of them hosted, and a free gap from 14:00 to
    // 15:30.
    brief.stats.count = 4;
    brief.stats.totalMinutes = 150;
    brief.stats.hostingCount = 2;
    brief.stats.freeStart = at(14, 0);
    brief.stats.freeEnd = at(15, 30);
    if (sources) {
        using Kind = DailyBrief::Source::Kind;
        const QString review = text("Design review", "디자인 리뷰");
        const QString sync = text("Weekly sync with Jordan", "조던과 주간 회의");
        // Five sources for two meetings, with m2 and m1 mixed and not in time order, so the card
        // is given input that is neither grouped nor sorted. Entries of one meeting repeat the
        // same id, title and time; the last has a long label.
        brief.sources = std::vector<DailyBrief::Source>{
            {QStringLiteral("m2"), review, at(10, 30), Kind::prepNote, text("Mock-ups v3 and open questions", "시안 v3와 남은 질문")},
            {QStringLiteral("m1"), sync, at(9, 0), Kind::email, text("Re: launch date moved to May", "Re: 출시일 5월로 변경")},
            {QStringLiteral("m2"), review, at(10, 30), Kind::email, text("Feedback from the research round", "리서치 라운드 피드백")},
            {QStringLiteral("m1"), sync, at(9, 0), Kind::prepNote, text("Last week's action items", "지난주 할 일")},
            {QStringLiteral("m2"), review, at(10, 30), Kind::email,
             text("Accessibility notes for the checkout flow, with the contrast fixes and the keyboard order",
                  "결제 화면 접근성 메모: 대비 수정과 키보드 순서")},
        };
    }
    return brief;
}

// With regenerate false, onRegenerate stays empty, and the card is told that way that it can't
// make a new brief. The other two actions are present but do nothing.
MorningBriefCard::Actions actions(bool regenerate)
{
    MorningBriefCard::Actions a;
    a.onOpenMeeting = [](const QString &) {};
    a.onDismiss = [] {};
    if (regenerate)
        a.onRegenerate = [] {};
    return a;
}

QString cardTitle()
{
    return text("Today's briefing", "오늘의 브리핑");
}

// The brief and the loading flag vary independently: no brief while loading is the first wait, no
// brief without loading is the plain empty card, and a brief while loading is an earlier one being
// replaced.
MorningBriefCard *card(std::optional<DailyBrief> brief, bool loading, bool regenerate)
{
    return new MorningBriefCard(cardTitle(), std::move(brief), loading, actions(regenerate));
}
} // namespace

void addDayAgenda(QList<ViewCatalogue::Family> &families)
{
    // This setting is static, shared by all empty-day panels, and must be in place before the
    // functions below build one. It replaces the scenes with the fixed tables above.
    EmptyAgenda::setSceneMaker(fixtureScene);

    ViewCatalogue::Family strip{QStringLiteral("day-strip"), {}};
    strip.views = {
        {QStringLiteral("caption-and-brief"),
         [] { return new DayStrip(allDayEvents(0), countLabel(4), briefState(false, false, false)); }, popoverWidth},
        {QStringLiteral("unseen"),
         [] { return new DayStrip(allDayEvents(1), countLabel(4), briefState(true, false, false)); }, popoverWidth},
        {QStringLiteral("loading-and-unseen"),
         [] { return new DayStrip(allDayEvents(2), countLabel(1), briefState(true, true, false)); }, popoverWidth},
        {QStringLiteral("expanded"),
         [] { return new DayStrip(allDayEvents(3), countLabel(4), briefState(false, false, true)); }, popoverWidth},
        {QStringLiteral("hovered-closed"),
         [] {
             // The hover is applied to the button inside the strip, so the strip has to be built
             // first and its button reached through briefButton().
             auto *strip = new DayStrip(allDayEvents(0), countLabel(2), briefState(false, false, false));
             hovered(strip->briefButton());
             return strip;
         },
         popoverWidth},
        {QStringLiteral("five-all-day"),
         [] { return new DayStrip(allDayEvents(5), countLabel(3), briefState(false, false, false)); }, popoverWidth},
        {QStringLiteral("long-all-day-title"),
         [] {
             // The long title comes first and a short one follows, so the picture also shows what
             // becomes of the chip behind it.
             std::vector<Meeting> events = {allDay("l1",
                                                   "Quarterly planning offsite at the riverside conference centre with "
                                                   "the whole product organisation",
                                                   "제품 조직 전체가 참석하는 강변 컨퍼런스 센터 분기 계획 워크숍"),
                                            allDay("l2", "On call", "당직")};
             return new DayStrip(events, countLabel(4), briefState(false, false, false));
         },
         popoverWidth},
        {QStringLiteral("chips-only"),
         [] { return new DayStrip(allDayEvents(2), std::nullopt, std::nullopt); }, popoverWidth},
    };
    families.append(strip);

    ViewCatalogue::Family empty{QStringLiteral("empty-day"), {}};
    empty.views = {
        {QStringLiteral("loading"), [] { return new EmptyAgenda(EmptyAgendaKind::loading()); }, popoverWidth},
        {QStringLiteral("failed"), [] { return new EmptyAgenda(EmptyAgendaKind::failed(), [] {}); }, popoverWidth},
        {QStringLiteral("free"),
         [] { return new EmptyAgenda(EmptyAgendaKind::free(text("No meetings today", "오늘은 회의가 없습니다"), at(0, 0))); },
         popoverWidth},
        {QStringLiteral("free-after-a-click"),
         [] {
             // Starts as an ordinary free panel; the click below then goes through the same button
             // a user would press, not through a special entry point.
             auto *panel = new EmptyAgenda(EmptyAgendaKind::free(text("No meetings tomorrow", "내일은 회의가 없습니다"), at(0, 0)));
             // Without motion the new remark shows at once, as it ends up after the fade.
             const bool reduced = Theme::shared().reduceMotion();
             Theme::shared().setReduceMotion(true);
             panel->sceneButton()->click();
             // Theme is shared by every view, so the earlier value is put back, not simply false;
             // otherwise views built later would be drawn without motion too.
             Theme::shared().setReduceMotion(reduced);
             return panel;
         },
         popoverWidth},
        {QStringLiteral("finished"), [] { return new EmptyAgenda(EmptyAgendaKind::finished(at(18, 0))); }, popoverWidth},
    };
    families.append(empty);

    ViewCatalogue::Family brief{QStringLiteral("brief-card"), {}};
    // A missing summary means different things by the loading flag: in loading-with-earlier-brief
    // it is still on its way, while in the summary-failed views loading is over and it never came.
    brief.views = {
        {QStringLiteral("loading-without-brief"), [] { return card(std::nullopt, true, true); }, popoverWidth},
        {QStringLiteral("loading-with-earlier-brief"), [] { return card(sampleBrief(false, true), true, true); },
         popoverWidth},
        {QStringLiteral("no-brief"), [] { return card(std::nullopt, false, true); }, popoverWidth},
        {QStringLiteral("ready"), [] { return card(sampleBrief(true, true), false, true); }, popoverWidth},
        {QStringLiteral("sources-open"),
         [] {
             auto *c = card(sampleBrief(true, true), false, true);
             // The list is opened by a click on its header, which needs a brief built with
             // sources, hence the second true above.
             c->sourcesHeader()->click();
             return c;
         },
         popoverWidth},
        {QStringLiteral("summary-failed"), [] { return card(sampleBrief(false, true), false, true); }, popoverWidth},
        {QStringLiteral("summary-failed-no-regenerate"), [] { return card(sampleBrief(false, false), false, false); },
         popoverWidth},
        {QStringLiteral("narrow"), [] { return card(sampleBrief(true, false), false, true); }, 300},
    };
    families.append(brief);
}
