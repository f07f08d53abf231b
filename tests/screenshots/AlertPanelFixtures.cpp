// The alert panel's card in its states: counting down with every action,
// started (red) with prep text, an all-day meeting without actions, and a
// title long enough to be cut.
#include "ViewCatalogue.h"

#include "Views/Alerts/AlertPanelView.h"
#include "Models/Attendee.h"

#include <QUrl>

using ViewCatalogue::text;

namespace {

// The start of the meeting on every card here. Each view passes its own current time as an offset
// from it, so a countdown doesn't depend on when the picture is taken: addSecs(-245) is 00:55:55
// UTC, 4 minutes 5 seconds before the start.
const QDateTime startAt(QDate(2026, 3, 2), QTime(1, 0), Qt::UTC);

// Only the name goes through ViewCatalogue::outside; the address is used as written.
Attendee person(const char *name, const char *email)
{
    Attendee a;
    a.name = ViewCatalogue::outside(QString::fromUtf8(name));
    a.email = QString::fromUtf8(email);
    return a;
}

// With withLink false, joinURL keeps its empty default, so the card gets a meeting that has
// nothing to join.
Meeting meeting(const QString &title, bool withLink = true)
{
    Meeting m;
    m.id = QStringLiteral("alert");
    m.title = title;
    m.start = startAt;
    m.end = startAt.addSecs(1800);
    m.attendees = {person("Mina Park", "mina@example.com"), person("Jon Ruiz", "jon@example.com"),
                   person("Ada Kim", "ada@example.com")};
    if (withLink)
        m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    return m;
}

// A callable that does nothing, which is not the same as an empty Action. Views pass noop() for an
// action the card should have and {} for one it should lack.
AlertPanelView::Action noop() { return [] {}; }

} // namespace

// Each entry holds a function that builds the card, so no widget is made here and text() runs only
// when a view is drawn.
void addAlertPanels(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family family{QStringLiteral("alert-panel"), {}};
    family.views = {
        {QStringLiteral("counting-down"),
         [] {
             return new AlertPanelView(meeting(text("Weekly product sync", "주간 제품 회의")), std::nullopt, noop(),
                                       noop(), noop(), noop(), startAt.addSecs(-245));
         }},
        {QStringLiteral("started-with-prep"),
         [] {
             // The clock is 75 seconds past the start, and the second action is left empty while
             // the other three are present.
             return new AlertPanelView(
                 meeting(text("Design review with the platform team", "플랫폼 팀과 디자인 리뷰")),
                 text("Mina shared the new onboarding flow on Friday. Ask whether the sign-up drop-off fix landed, "
                      "and confirm who owns the Q3 accessibility audit.",
                      "민아가 금요일에 새 온보딩 흐름을 공유했습니다. 가입 이탈 수정이 반영됐는지 묻고, "
                      "3분기 접근성 점검 담당자를 확인하세요."),
                 noop(), {}, noop(), noop(), startAt.addSecs(75));
         }},
        {QStringLiteral("all-day-no-actions"),
         [] {
             // The meeting still carries its 01:00 to 01:30 times; isAllDay is what marks it as
             // lasting all day.
             Meeting m = meeting(text("Company offsite", "회사 워크숍"), false);
             m.isAllDay = true;
             m.attendees.clear();
             return new AlertPanelView(m, std::nullopt, {}, {}, noop(), noop(), startAt.addSecs(10));
         }},
        {QStringLiteral("long-title"),
         [] {
             return new AlertPanelView(
                 meeting(text("Quarterly business review with the regional sales leads and the finance partners "
                              "for the Asia Pacific expansion plan",
                              "아시아 태평양 확장 계획을 위한 지역 영업 책임자 및 재무 파트너와의 분기별 사업 검토 회의 "
                              "그리고 후속 논의")),
                 text("Bring the updated forecast.", "수정된 전망치를 챙기세요."), noop(), noop(), noop(), noop(),
                 startAt.addSecs(-3600));
         }},
    };
    families.append(family);
}
