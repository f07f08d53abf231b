// What the search bar and the results panel decide from the model's state.
#include "Presentation/SearchPanelContent.h"

#include <QLocale>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace SearchPanelContentTestCases {

using Kind = SearchIndex::Kind;

TEST(SearchPanelContent, BarButtonsShowForAnyText)
{
    EXPECT_FALSE(SearchPanelContent::showsClear(QString()));
    EXPECT_TRUE(SearchPanelContent::showsClear(QStringLiteral("  ")));
    EXPECT_FALSE(SearchPanelContent::showsAsk(QStringLiteral("  "), false));
    EXPECT_TRUE(SearchPanelContent::showsAsk(QStringLiteral("  "), true));
    EXPECT_FALSE(SearchPanelContent::showsAsk(QString(), true));
}

TEST(SearchPanelContent, BodyAndHint)
{
    using Body = SearchPanelContent::Body;
    SearchIndex::Hit hit;
    hit.docID = QStringLiteral("m:1");
    const AppModel::SearchAnswer answer{QStringLiteral("q"), std::nullopt, std::nullopt, true, {}};
    const struct {
        const char *name;
        SearchPanelContent::State state;
        Body body;
        bool hint;
    } cases[] = {
        {"a pending search hides stale hits", {"q", {hit}, true, std::nullopt, true}, Body::searching, true},
        {"no hits", {"q", {}, false, std::nullopt, true}, Body::empty, true},
        {"hits", {"q", {hit}, false, std::nullopt, true}, Body::list, true},
        {"no hint beside an answer", {"q", {hit}, false, answer, true}, Body::list, false},
        {"no hint without a language model", {"q", {hit}, false, std::nullopt, false}, Body::list, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SearchPanelContent::body(c.state), c.body) << c.name;
        EXPECT_EQ(SearchPanelContent::showsAskHint(c.state), c.hint) << c.name;
        // With a row selected, Return opens it: the hint never shows then.
        EXPECT_FALSE(SearchPanelContent::showsAskHint(c.state, true)) << c.name;
    }
}

TEST(SearchPanelContent, KindIconsLeaveOutMeetings)
{
    EXPECT_EQ(SearchPanelContent::drawnKinds({Kind::meeting}), QList<Kind>{});
    EXPECT_EQ(SearchPanelContent::drawnKinds({Kind::note, Kind::prep, Kind::meeting}), (QList<Kind>{Kind::note, Kind::prep}));
    EXPECT_EQ(SearchPanelContent::kindSymbol(Kind::brief), QStringLiteral("sun.horizon"));
    EXPECT_TRUE(SearchPanelContent::usesUserColor(Kind::note));
    EXPECT_FALSE(SearchPanelContent::usesUserColor(Kind::prep));
}

TEST(SearchPanelContent, DateLinesFollowTheLocale)
{
    const QLocale saved;
    // Noon in the machine's own zone: 2 March wherever the tests run (noon
    // UTC is already 3 March east of UTC+12).
    const QDateTime at(QDate(2026, 3, 2), QTime(12, 0));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SearchPanelContent::dateLine(at), QStringLiteral("Mar 2"));
    EXPECT_EQ(SearchPanelContent::weekdayLine(at), QStringLiteral("Mon"));
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    EXPECT_EQ(SearchPanelContent::dateLine(at), QStringLiteral("3월 2일"));
    EXPECT_EQ(SearchPanelContent::weekdayLine(at), QStringLiteral("월"));
    QLocale::setDefault(saved);
}

} // namespace SearchPanelContentTestCases
