// The search views in each of their states: the bar empty, typed in and
// offering Ask; the panel searching, finding nothing and listing hits with
// the query emphasised (Korean queries in the Korean pass); the answer card
// loading, answered with sources, failed, not configured and bare.
#include "ViewCatalogue.h"

#include "Views/Search/SearchAnswerCard.h"
#include "Views/Search/SearchBar.h"
#include "Views/Search/SearchHitRow.h"
#include "Views/Search/SearchResultsView.h"

#include <QTimeZone>

using ViewCatalogue::text;
using Kind = SearchIndex::Kind;

namespace {

// Width in logical pixels for the bars and the panels. The pieces shown on their own are narrower:
// the hovered row gets 360 - 16 = 344 and the bare answer cards 360 - 24 = 336. The stage then
// adds its margin of 12 on both sides, so a 360 wide view gives a picture 384 pixels wide at 1x.
constexpr int panelWidth = 360;

// The id goes into both keys: "r1" becomes the document "m:r1" and the meeting "r1". The time is
// pinned to 05:00 UTC, so the instant does not depend on the time zone of the machine that
// renders.
SearchIndex::Hit hit(const char *id, const QString &title, QDate day, QList<Kind> kinds, const QString &snippet = {})
{
    SearchIndex::Hit h;
    h.docID = QStringLiteral("m:") + QString::fromUtf8(id);
    h.meetingID = QString::fromUtf8(id);
    h.title = title;
    h.at = QDateTime(day, QTime(5, 0), QTimeZone::utc());
    h.kinds = std::move(kinds);
    h.snippet = snippet;
    return h;
}

// Picks the language when called, so it has to run inside a view's factory, after render() has set
// the language. The panels, their hits' emphasis and the answers share this one query and must
// agree on it.
QString query()
{
    return text("roadmap budget", "로드맵 검토");
}

// The order is part of the fixture. answered() cites these hits by position: [1] is the review on
// Monday 2 March, [2] the follow-up on Thursday 5 March, [3] the briefing. Moving an entry means
// rewriting that text. The hovered row takes the first entry, so the list must not be empty. The
// last hit has no snippet and no query word in its title, which shows a plain row.
QList<SearchIndex::Hit> hits()
{
    return {
        hit("r1", text("Q2 Roadmap review", "2분기 로드맵 검토 회의"), QDate(2026, 3, 2), {Kind::note, Kind::prep, Kind::meeting},
            text("Goal: agree the roadmap before the board review; bring the hiring numbers and the review notes from last time.",
                 "목표: 이사회 검토 전에 로드맵 합의. 채용 수치와 지난번 검토 메모를 가져올 것.")),
        hit("r2", text("Roadmap follow-up with Mina 🎉", "미나와 로드맵 후속 논의 🎉"), QDate(2026, 3, 5), {Kind::meeting},
            text("Follow up on the roadmap review.", "로드맵 검토 후속 조치.")),
        hit("b1", text("Daily briefing · Mar 4 Wed", "데일리 브리핑 · 3월 4일 (수)"), QDate(2026, 3, 4), {Kind::brief},
            text("Two reviews today; the roadmap one needs the budget sheet.", "오늘 검토 두 건. 로드맵 건은 예산표가 필요합니다.")),
        hit("s1", text("Weekly sync", "주간 싱크"), QDate(2026, 2, 23), {Kind::meeting}),
    };
}

// Fills the state by position, so the order here has to follow the fields of
// SearchPanelContent::State. The query is filled in here and cannot differ between panels.
SearchPanelContent::State state(bool searching, QList<SearchIndex::Hit> list, std::optional<AppModel::SearchAnswer> answer,
                                bool hasKavriKey = true)
{
    return {query(), std::move(list), searching, std::move(answer), hasKavriKey};
}

// Returns a new widget without a parent. The stage's layout takes it over when it is added, so it
// is deleted together with the stage.
SearchResultsView *panel(const SearchPanelContent::State &shown)
{
    auto *view = new SearchResultsView;
    view->setState(shown);
    return view;
}

// An answer that is complete: no message, not loading, and the hits as its sources. The mark [3,
// 1] puts two sources in one pair of brackets and out of order, next to the plain [1] and [2].
AppModel::SearchAnswer answered()
{
    return {query(),
            text("The roadmap review is on Monday 2 March [1]; Mina follows up on Thursday [2]. The briefing flags the "
                 "budget sheet [3, 1].",
                 "로드맵 검토 회의는 3월 2일 월요일입니다 [1]. 미나가 목요일에 후속 논의를 합니다 [2]. 브리핑에서는 예산표가 "
                 "필요하다고 합니다 [3, 1]."),
            std::nullopt, false, hits()};
}

SearchBar *bar(const QString &typed, bool hasKavriKey)
{
    auto *view = new SearchBar;
    view->setQuery(typed, hasKavriKey);
    return view;
}

} // namespace

// Only registers the views. Their factories run later, when stage() calls make(), and they build a
// new widget on every call because one view is rendered in several variants.
void addSearch(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family family{QStringLiteral("search"), {}};
    family.views = {
        {QStringLiteral("bar-empty"), [] { return bar(QString(), true); }, panelWidth},
        {QStringLiteral("bar-typed"), [] { return bar(query(), true); }, panelWidth},
        {QStringLiteral("bar-no-language-model"), [] { return bar(query(), false); }, panelWidth},
        {QStringLiteral("searching"), [] { return panel(state(true, hits(), std::nullopt)); }, panelWidth},
        {QStringLiteral("no-matches"), [] { return panel(state(false, {}, std::nullopt)); }, panelWidth},
        {QStringLiteral("matches"), [] { return panel(state(false, hits(), std::nullopt)); }, panelWidth},
        {QStringLiteral("matches-no-language-model"), [] { return panel(state(false, hits(), std::nullopt, false)); },
         panelWidth},
        {QStringLiteral("row-hovered"),
         [] {
             auto *row = new SearchHitRow(hits()[0], SearchPanelContent::terms(query()));
             return ViewCatalogue::hovered(row);
         },
         panelWidth - 16},
        {QStringLiteral("answer-loading"),
         [] { return panel(state(false, hits(), AppModel::SearchAnswer{query(), std::nullopt, std::nullopt, true, {}})); },
         panelWidth},
        {QStringLiteral("answer"), [] { return panel(state(false, hits(), answered())); }, panelWidth},
        {QStringLiteral("answer-nothing-found"),
         [] {
             // Hits and sources are both empty here. The text sits in the third field, the
             // message, and not in the second, which holds an answer; the failure views below use
             // the same field.
             return panel(state(false, {},
                                AppModel::SearchAnswer{query(), std::nullopt,
                                                       text("Nothing in your meetings or notes matches that yet.",
                                                            "아직 회의나 노트에서 일치하는 내용이 없습니다."),
                                                       false, {}}));
         },
         panelWidth},
        {QStringLiteral("answer-failed"),
         [] {
             // Built as a card without the panel around it, so the picture shows the message
             // alone, with no hit list below.
             return new SearchAnswerCard(AppModel::SearchAnswer{
                 query(), std::nullopt,
                 text("The AI service is busy right now. Try again in a moment.",
                      "지금은 AI 서비스가 바쁩니다. 잠시 후 다시 시도하세요."),
                 false, {}});
         },
         panelWidth - 24},
        {QStringLiteral("answer-not-configured"),
         [] {
             return new SearchAnswerCard(AppModel::SearchAnswer{
                 query(), std::nullopt,
                 text("No AI server is configured. Add its address in Settings.", "AI 서버가 설정되지 않았습니다. 설정에서 주소를 추가하세요."),
                 false, {}});
         },
         panelWidth - 24},
        {QStringLiteral("answer-header-only"),
         [] { return new SearchAnswerCard(AppModel::SearchAnswer{query(), std::nullopt, std::nullopt, false, {}}); },
         panelWidth - 24},
    };
    families.append(family);
}
