// The search bar, the results panel and the answer card, driven by the keyboard
// and the pointer over a real application model and index.
#include "App/AppModelSearchPeer.h"
#include "Views/ActiveWindow.h"

#include "Presentation/Theme.h"
#include "Views/Popover/PopoverScrollArea.h"
#include "Views/Search/RedactedText.h"
#include "Views/Search/SearchAnswerCard.h"
#include "Views/Search/SearchAskButton.h"
#include "Views/Search/SearchBar.h"
#include "Views/Search/SearchHitRow.h"
#include "Views/Search/SearchResultsView.h"
#include "Views/Search/SearchSourceRow.h"
#include "Views/Shared/CopyButton.h"
#include "Views/Shared/IconButton.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace AppTest;
using namespace std::chrono_literals;

namespace {

SearchIndex::Doc meetingDoc(const QString &id, const QString &title, const QDateTime &at)
{
    // The same id serves both keys: "r1" gives the document "m:primary|r1" and the meeting
    // "primary|r1". The two empty values leave such a document findable by its title.
    return SearchIndex::Doc{"m:primary|" + id, SearchIndex::Kind::meeting, "primary|" + id, title, {}, {}, at};
}

SearchIndex::Hit hit(const QString &id, const QString &title, QList<SearchIndex::Kind> kinds = {SearchIndex::Kind::meeting},
                     const QString &snippet = {})
{
    SearchIndex::Hit h;
    // Follows the "m:" prefix that meetingDoc uses, so "a" becomes "m:a". These hits go straight
    // to the views and do not pass through an index.
    h.docID = "m:" + id;
    h.meetingID = id;
    h.title = title;
    // A fixed moment, so two hits differ by nothing but what the caller passes in.
    h.at = QDateTime(QDate(2026, 3, 2), QTime(5, 0), QTimeZone::utc());
    h.kinds = std::move(kinds);
    h.snippet = snippet;
    return h;
}

// The popover's footer and search area in one window: the bar over the panel.
struct SearchWindow {
    // Owns the whole widget tree. The layout makes the bar and the panel children of the window,
    // so the raw pointers below are valid for as long as the window lives.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SearchBar *bar;
    SearchResultsView *results;
    QList<SearchIndex::Hit> opened;

    // Builds the panel first, because the bar needs it in setResults: keys typed into the bar's
    // field move the selection in that panel.
    explicit SearchWindow(AppModel &model)
    {
        auto *column = new QVBoxLayout(window.get());
        results = new SearchResultsView(model);
        bar = new SearchBar(model);
        bar->setResults(results);
        column->addWidget(results);
        column->addWidget(bar);
        window->resize(360, 600);
        // The lambda holds this, so a SearchWindow has to stay where it was constructed; moving it
        // would leave the connection pointing at the old object.
        QObject::connect(results, &SearchResultsView::openSearchHit,
                         [this](const SearchIndex::Hit &hit) { opened.append(hit); });
        // The window must be active before the field asks for the keyboard: in Qt a widget reports
        // hasFocus() only inside the active window, and several tests check exactly that.
        EXPECT_TRUE(showActive(window.get()));
        bar->setFocused(true);
        QCoreApplication::processEvents();
    }
};

// Fixture for the tests that need a real model and index. The usual order is to index the
// documents, make the model, open a SearchWindow, type, then call searchSettles() before looking
// at hits.
class SearchViews : public OrchestrationTest {
protected:
    // Waits for the write to finish and checks that the index took the full number of documents,
    // so a later query cannot run against a half-filled index.
    void index(const QList<SearchIndex::Doc> &docs) { ASSERT_EQ(await(searchIndex->upsert(docs)), docs.size()); }
    void indexRoadmaps()
    {
        // Three titles contain "roadmap", one of them between Korean words, and "Budget sync" does
        // not. A search for "roadmap" therefore has to give three rows out of four documents.
        index({meetingDoc("r1", "Roadmap review", kst(3, 2, 14)), meetingDoc("r2", "Roadmap follow-up", kst(3, 3, 9)),
               meetingDoc("r3", "로드맵 roadmap 정리", kst(2, 20, 9)), meetingDoc("b1", "Budget sync", kst(3, 2, 16))});
    }
    // Ends the typing pause on the test clock, waits until the model has stopped searching, then
    // drains events so that the panel has caught up too. Without the clock step the search would
    // stay in its pause, since no real time passes for it.
    void searchSettles()
    {
        clock->advance(AppModel::searchDebounce);
        ASSERT_TRUE(spinUntil([&] { return !model->isSearching(); }));
        drainEvents();
    }
};

} // namespace

TEST_F(SearchViews, TypingAWordSearchesOnceAndLaysTheListOutOnce)
{
    indexRoadmaps();
    auto &model = make();
    SearchWindow view(model);
    // Counting starts before the first key, so a publish per keystroke would show up in the total
    // and not just the last one.
    int published = 0;
    QObject::connect(&model, &AppModel::searchHitsChanged, [&] { ++published; });

    // Ten keystrokes, none of them waiting out the pause.
    QTest::keyClicks(view.bar->field(), QStringLiteral("roadmap re"));
    EXPECT_EQ(model.searchQuery(), QStringLiteral("roadmap re"));
    EXPECT_EQ(view.bar->field()->text(), QStringLiteral("roadmap re"));
    drainEvents(); // the cancelled pauses end
    // One pause is left out of ten, the one started by the last key; each earlier one was
    // cancelled by the key after it.
    EXPECT_EQ(clock->pendingSleeps(), 1);
    EXPECT_EQ(view.results->body(), SearchPanelContent::Body::searching);
    // The panel already says it is searching, but no rows have been laid out for the words typed
    // on the way.
    EXPECT_EQ(view.results->rowListBuilds(), 0);

    searchSettles();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(view.results->body(), SearchPanelContent::Body::list);
    EXPECT_EQ(view.results->rowListBuilds(), 1);
    ASSERT_EQ(view.results->rows().size(), model.searchHits().size());
    EXPECT_GE(model.searchHits().size(), 1);
    EXPECT_TRUE(view.bar->isFocused());
    EXPECT_TRUE(view.bar->clearButton()->isVisibleTo(view.bar));
}

TEST_F(SearchViews, ArrowsMoveThroughHitsAndReturnOpensTheSelectedOne)
{
    indexRoadmaps();
    auto &model = make();
    SearchWindow view(model);
    QTest::keyClicks(view.bar->field(), QStringLiteral("roadmap"));
    searchSettles();
    // Held as pointers across the key presses below. That works because the query stays the same
    // until the last step, so the rows are not replaced meanwhile.
    const auto rows = view.results->rows();
    // Stops here on a wrong count, as rows[2] below would otherwise read past the end.
    ASSERT_EQ(rows.size(), 3);

    QLineEdit *field = view.bar->field();
    QTest::keyClick(field, Qt::Key_Up); // nothing above the field
    EXPECT_EQ(view.results->selectedIndex(), -1);
    // The selection starts at -1, which means no row. Four presses over three rows go 0, 1, 2 and
    // 2 again, and the Up that follows leads back to 1.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down); // stays on the last row
    EXPECT_EQ(view.results->selectedIndex(), 2);
    EXPECT_TRUE(rows[2]->isSelected());
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(view.results->selectedIndex(), 1);
    EXPECT_FALSE(rows[2]->isSelected());
    // The arrows change the selection in the panel while the keyboard stays in the field, so the
    // user can go on typing.
    EXPECT_TRUE(field->hasFocus());

    // Row 1 is selected at this point, so Return has to open the second hit and must not start an
    // answer.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(view.opened.size(), 1);
    EXPECT_EQ(view.opened[0], model.searchHits()[1]);
    EXPECT_FALSE(model.searchAnswer()); // opening is not asking

    // A click opens its row too.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, rows[0]->rect().center());
    ASSERT_EQ(view.opened.size(), 2);
    EXPECT_EQ(view.opened[1], model.searchHits()[0]);

    // Typing on drops the selection with the old rows.
    QTest::keyClicks(field, QStringLiteral(" r"));
    EXPECT_EQ(view.results->selectedIndex(), -1);
}

TEST_F(SearchViews, ReturnWithoutASelectionAsksEvenWithoutALanguageModel)
{
    indexRoadmaps();
    // Set before make() builds the model, so the model starts out without a language model.
    aiConfigured = false;
    auto &model = make();
    SearchWindow view(model);
    QTest::keyClicks(view.bar->field(), QStringLiteral("budget"));
    EXPECT_FALSE(view.bar->askButton()->isVisibleTo(view.bar));

    // Pressed without settling the search first: Return does not wait for the typing pause, and
    // the answer with its error is there as soon as the key has been handled.
    QTest::keyClick(view.bar->field(), Qt::Key_Return);
    ASSERT_TRUE(model.searchAnswer());
    EXPECT_TRUE(model.searchAnswer()->error);
    ASSERT_TRUE(view.results->answerCard());
    EXPECT_EQ(view.results->answerCard()->answer(), *model.searchAnswer());
    // The card holds an error and no text, so there is nothing to copy and no button for it.
    EXPECT_FALSE(view.results->answerCard()->copyButton());
    EXPECT_TRUE(view.opened.isEmpty());

    // A blank query asks nothing.
    QTest::keyClick(view.bar->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view.bar->field(), QStringLiteral("   "));
    // The clear button goes by the raw text, so spaces bring it up even though they count as a
    // blank query for searching and asking.
    EXPECT_TRUE(view.bar->clearButton()->isVisibleTo(view.bar));
    QTest::keyClick(view.bar->field(), Qt::Key_Return);
    // The earlier answer about "budget" must be gone as well, not left standing over a blank
    // query.
    EXPECT_FALSE(model.searchAnswer());
    EXPECT_EQ(view.results->body(), SearchPanelContent::Body::empty);
}

TEST_F(SearchViews, EscapeAndClearEmptyTheSearchButOnlyEscapeTakesTheKeyboard)
{
    indexRoadmaps();
    auto &model = make();
    SearchWindow view(model);
    QLineEdit *field = view.bar->field();
    int focusChanges = 0;
    // Adds one when the bar loses the keyboard and nothing when it gains it, so the count below is
    // the number of losses.
    QObject::connect(view.bar, &SearchBar::focusedChanged, [&](bool focused) { focusChanges += focused ? 0 : 1; });

    QTest::keyClicks(field, QStringLiteral("budget"));
    searchSettles();
    QTest::mouseClick(view.bar->clearButton(), Qt::LeftButton);
    EXPECT_EQ(model.searchQuery(), QString());
    EXPECT_TRUE(model.searchHits().isEmpty());
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(view.bar->clearButton()->isVisibleTo(view.bar));
    // Clearing with the pointer empties the query, the hits and the field but leaves the keyboard
    // there, ready for new words.
    EXPECT_TRUE(field->hasFocus());

    QTest::keyClicks(field, QStringLiteral("budget"));
    // Comes while the typing pause for the second "budget" is still running, so Escape has to
    // cancel that pause as well as empty the field.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(model.searchQuery(), QString());
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(field->hasFocus());
    // One loss in total: Escape caused it, and the earlier click on the clear button did not.
    EXPECT_EQ(focusChanges, 1);
    drainEvents();
    // After the cancelled pause has unwound nothing sleeps on the clock, so no late search can
    // bring hits back into the emptied panel.
    EXPECT_EQ(clock->pendingSleeps(), 0);
}

TEST(SearchResultsPanel, HeaderCountHintAndRowsKeptByIdentity)
{
    // Built without a model; setState() feeds it directly. The values are the query, the hits, the
    // searching flag, the answer, and whether a language model is there to ask.
    SearchResultsView panel;
    panel.resize(360, 400);
    const auto a = hit("a", "Roadmap review");
    const auto b = hit("b", "Budget sync");
    panel.setState({"road", {a, b}, false, std::nullopt, true});
    ASSERT_EQ(panel.rows().size(), 2);
    EXPECT_TRUE(panel.showsAskHint());
    // "↩ to ask" shows only while Return would ask: with a row selected,
    // Return opens the row, and the hint follows the selection.
    ASSERT_TRUE(panel.moveSelection(1));
    EXPECT_EQ(panel.selectedIndex(), 0);
    EXPECT_FALSE(panel.showsAskHint());
    panel.moveSelection(-1);
    EXPECT_EQ(panel.selectedIndex(), -1);
    EXPECT_TRUE(panel.showsAskHint());
    // Kept to compare addresses later: the row sits at index 1 now and has to be the same object
    // at index 0 after the next state.
    SearchHitRow *budgetRow = panel.rows()[1];

    // New results keep the row of a hit that stays.
    auto moved = b;
    // The id stays "b" and just the snippet changes, so this is the same hit with new content.
    moved.snippet = QStringLiteral("numbers for the roadmap");
    panel.setState({"road", {moved}, false, std::nullopt, true});
    ASSERT_EQ(panel.rows().size(), 1);
    EXPECT_EQ(panel.rows()[0], budgetRow);
    // The reused row must also have taken the new snippet: "road" matches once, at the start of
    // "roadmap".
    EXPECT_EQ(budgetRow->snippetEmphasis().size(), 1);

    // An answer hides the hint, and so does a missing language model.
    const AppModel::SearchAnswer answer{"road", std::nullopt, std::nullopt, true, {}};
    panel.setState({"road", {moved}, false, answer, true});
    EXPECT_FALSE(panel.showsAskHint());
    EXPECT_TRUE(panel.answerCard());
    panel.setState({"road", {moved}, false, std::nullopt, false});
    EXPECT_FALSE(panel.showsAskHint());
    EXPECT_FALSE(panel.answerCard());
}

TEST(SearchResultsPanel, RowsPastTheFirstScreenWaitHiddenUntilALaterTurnOrTheSelection)
{
    QList<SearchIndex::Hit> hits;
    for (int i = 0; i < 60; ++i)
        hits.append(hit(QString::number(i), QStringLiteral("Roadmap %1").arg(i), {SearchIndex::Kind::meeting},
                        QStringLiteral("The roadmap notes of meeting %1").arg(i)));
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.resize(360, 300);
    // Low on its screen, so the screen ends a few rows down.
    const QRect area = scroll.screen()->availableGeometry();
    // The window starts 200 pixels above the bottom of the screen and is 300 high, so part of it
    // hangs below the edge and a few rows fill what can be seen.
    scroll.move(area.left(), area.bottom() - 200);
    auto *panel = new SearchResultsView;
    panel->setState({"road", hits, false, std::nullopt, true});
    scroll.setWidget(panel);
    scroll.show();
    // Counts the visible rows from the top and fails if a visible row follows a hidden one, so the
    // number it returns describes the whole list.
    const auto shownRows = [&] {
        qsizetype shown = 0;
        while (shown < panel->rows().size() && panel->rows()[shown]->isVisible())
            ++shown;
        for (qsizetype i = shown; i < panel->rows().size(); ++i)
            EXPECT_FALSE(panel->rows()[i]->isVisible()) << "row " << i << " shows past a hidden one";
        return shown;
    };

    // The first screen: the shown rows reach past the bottom of the screen,
    // laid out in order, and no further than a couple of rows.
    const qsizetype first = shownRows();
    // More than two rows are needed because first - 3 is used as an index below.
    ASSERT_GT(first, 2);
    ASSERT_LT(first, panel->rows().size());
    const int screenBottom = area.bottom();
    const auto top = [&](qsizetype i) { return panel->rows()[i]->mapToGlobal(QPoint(0, 0)).y(); };
    // The last shown row starts below the screen and the third from the end does not, so at most
    // two rows start out of sight.
    EXPECT_GT(top(first - 1), screenBottom);
    EXPECT_LE(top(first - 3), screenBottom);
    for (qsizetype i = 1; i < first; ++i)
        EXPECT_GT(top(i), top(i - 1));

    // Selecting a row that waits shows it, and the rows before it.
    EXPECT_TRUE(panel->moveSelection(1));
    // The selection is on row 0, so it lands on first + 3 and first + 4 rows must show. With 6
    // rows shown at first, that is row 9 and 10 visible rows.
    EXPECT_TRUE(panel->moveSelection(int(first) + 3));
    EXPECT_EQ(panel->selectedIndex(), int(first) + 3);
    EXPECT_EQ(shownRows(), first + 4);
    EXPECT_TRUE(panel->rows()[first + 3]->isSelected());

    // Later turns show the rest.
    ASSERT_TRUE(spinUntil([&] { return panel->rows().size() == hits.size() && shownRows() == hits.size(); }));
}

TEST(SearchHitRowView, KindIconsInKindOrderWithoutTheMeeting)
{
    // Three kinds are passed out of order, and two icons are expected because the meeting itself
    // gets none.
    SearchHitRow row(hit("a", "Design sync",
                         {SearchIndex::Kind::note, SearchIndex::Kind::prep, SearchIndex::Kind::meeting}, "Draft the API"),
                     {QStringLiteral("sync")});
    row.resize(340, row.heightForWidth(340));
    // Renders the row without showing a window; the icon rectangles are read after this paint.
    row.grab();
    ASSERT_EQ(row.iconRects().size(), 2u);
    EXPECT_LT(row.iconRects()[0].left(), row.iconRects()[1].left());
    // In "Design sync" the word "sync" starts at position 7 and is 4 characters long.
    EXPECT_EQ(row.titleEmphasis(), (QList<SearchHighlight::Range>{{7, 4}}));

    SearchHitRow plain(hit("b", "Standup"), {});
    plain.resize(340, plain.heightForWidth(340));
    plain.grab();
    EXPECT_TRUE(plain.iconRects().empty());
    // A title line only is shorter than a title with a snippet.
    EXPECT_LT(plain.heightForWidth(340), row.heightForWidth(340));
}

TEST(SearchAnswerCardView, SourcesOpenTheirHitsAndCopyTakesTheTextAsShown)
{
    const QList<SearchIndex::Hit> sources{hit("a", "Roadmap review"), hit("b", "Budget sync"), hit("c", "Hiring")};
    // Citations count from 1 over three sources. 3 is cited first, then 1, and the second 3 adds
    // no row; 4 has no source and 2 is not cited. That leaves two rows, 3 and then 1.
    const QString text = QStringLiteral("Hiring is first [3], then the roadmap [1, 3]. Nothing cites [4].");
    SearchAnswerCard card({"q", text, std::nullopt, false, sources});
    QList<SearchIndex::Hit> opened;
    QObject::connect(&card, &SearchAnswerCard::openHit, [&](const SearchIndex::Hit &hit) { opened.append(hit); });
    // QWidget::heightForWidth() gives -1 when the height does not depend on the width, hence the
    // fallback to 200.
    card.resize(340, card.heightForWidth(340) > 0 ? card.heightForWidth(340) : 200);

    const auto rows = card.sourceRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->source().number, 3);
    EXPECT_EQ(rows[1]->source().number, 1);
    // The second row carries number 1, so it must open the first source and not the second.
    rows[1]->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].title, QStringLiteral("Roadmap review"));

    ASSERT_TRUE(card.copyButton());
    card.copyButton()->click();
    // The citation marks stay in the copied text, including the [4] that leads nowhere.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // Text and sources that cite nothing: no source list.
    card.setAnswer({"q", QStringLiteral("No numbers here."), std::nullopt, false, sources});
    EXPECT_TRUE(card.sourceRows().isEmpty());
    // Neither text, error nor loading: the header alone.
    card.setAnswer({"q", std::nullopt, std::nullopt, false, {}});
    EXPECT_FALSE(card.copyButton());
    EXPECT_TRUE(card.sourceRows().isEmpty());
}

TEST(SearchAnswerCardView, LoadingPulsesOnlyWhileShownAndRestsUnderReducedMotion)
{
    // The theme is shared by the whole process, so the test sets the value it needs instead of
    // relying on what ran before it.
    Theme::shared().setReduceMotion(false);
    auto window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    // Loading wins over a text it also carries.
    auto *card = new SearchAnswerCard({"q", QStringLiteral("old [1]"), std::nullopt, true, {}});
    column->addWidget(card);
    auto *placeholder = card->findChild<RedactedText *>();
    // findChild() returns null when the card shows its text instead of the placeholder, so this
    // also proves that loading won.
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->isPulsing());
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(placeholder->isPulsing());

    Theme::shared().setReduceMotion(true);
    // Holds right after the setting changes, with no event processing in between; the placeholder
    // then rests at a fixed opacity.
    EXPECT_FALSE(placeholder->isPulsing());
    EXPECT_DOUBLE_EQ(placeholder->opacity(), 0.8);
    // Allows motion again, so that hiding is what must stop the pulse below, and leaves the shared
    // theme that way for later tests.
    Theme::shared().setReduceMotion(false);
    window->hide();
    EXPECT_FALSE(placeholder->isPulsing());
}

// In the popup's scroll area, with a desktop font of other widths (a Korean
// desktop's Noto Sans CJK KR), every wrapping text of the answer gets the
// height of its lines at its width: none is cut short.
TEST(SearchResultsPanel, AnswerTextGetsItsHeightForItsWidthInAnyFont)
{
    // The font belongs to the whole application and is put back at the end. The checks in between
    // use EXPECT, which does not return early, so a failure still reaches that line.
    const QFont saved = QApplication::font();
    QFont korean = saved;
    korean.setFamily(QStringLiteral("Noto Sans CJK KR"));
    QApplication::setFont(korean);
    {
        // The inner block destroys the widgets before the old font comes back, so they live under
        // one font throughout.
        auto *panel = new SearchResultsView;
        PopoverScrollArea area(panel);
        area.resize(360, 500);
        const AppModel::SearchAnswer answer{
            "road",
            QStringLiteral("로드맵 검토 회의는 3월 2일 월요일입니다 [1]. 미나가 목요일에 후속 논의를 합니다 [2]. "
                           "브리핑에서는 예산표가 필요하다고 합니다 [3, 1]."),
            std::nullopt, false, {}};
        panel->setState({"road", {}, false, answer, true});
        area.show();
        drainEvents();
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            // Hidden labels have no meaningful size, and a label that does not wrap has no height
            // that follows from its width.
            if (!label->isVisible() || !label->wordWrap())
                continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    QApplication::setFont(saved);
}
