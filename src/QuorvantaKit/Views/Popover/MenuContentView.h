#pragma once

#include "Diagnostics/FeedbackContext.h"
#include "Distribution/AppMover.h"
#include "Presentation/PopoverScreen.h"
#include "Services/Search/SearchIndex.h"

#include <QRect>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class AppMoveBanner;
class ClampedText;
class ConnectGoogleView;
class DayNavigator;
class Glyph;
class IconButton;
class MiniSpinner;
class PopoverAgenda;
class PopoverViewState;
class QAction;
class QLabel;
class QScrollArea;
class QStackedLayout;
class SearchBar;
class SearchResultsView;

// The popup's root view, 360 wide: the header (the day's title, the day
// navigator, refresh, feedback and settings), the move banner when the app
// must be moved, the scrolling agenda while a Google account is connected or
// else the connect screen, the footer (the notice line and the search field)
// and, while a query is typed, the scrolling search results. Both scroll
// areas take the height their content reports within limits taken from the
// screen, and the view asks for exactly its content's height, so the popup
// grows and shrinks with it.
//
// It owns the view state the agenda shares (the unfolded meeting, the open
// "Earlier" section) for as long as it lives, so closing and reopening the
// popup keeps it. It carries the popup's keys (Ctrl+F search, Ctrl+R refresh,
// Ctrl+, settings, Ctrl+Q quit), tells feedback which screen is shown, and
// answers an alert's "Open note" and a click on a search result.
class MenuContentView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The available geometry of the screen the popup opens on (without
        // panels); none when there is no screen. By default the screen of the
        // view's own window.
        std::function<std::optional<QRect>()> screenArea;
        // Where the running copy lives; a copy that must move shows the banner.
        std::function<AppMover::Location()> location;
        // Whether this build can sign in to Google.
        std::function<bool()> googleConfigured;
        // The user's time zone: which day a search hit belongs to, the title's date.
        std::function<QTimeZone()> timeZone;
        // Ends the application.
        std::function<void()> quit;
        // The view state (the unfolded meeting, the open "Earlier" section),
        // when it must outlive the view: the tray releases the popup's views
        // a while after it closes and makes them anew at the next opening.
        // By default the view owns a state of its own.
        PopoverViewState *state = nullptr;

        // The running app's own.
        static Dependencies standard();
    };

    static constexpr int width = 360;

    explicit MenuContentView(AppModel &model, QWidget *parent = nullptr);
    MenuContentView(AppModel &model, Dependencies dependencies, QWidget *parent = nullptr);
    ~MenuContentView() override;

    PopoverViewState &viewState() const { return *m_state; }

    // A Google account is connected and the search field holds text (as typed).
    bool isSearching() const;
    // The heights the two scroll areas take now.
    qreal agendaFrameHeight() const;
    qreal resultsFrameHeight() const;
    // What the view reports to feedback as the visible screen.
    PopoverScreen::Input screenInput() const;
    FeedbackContext screen() const;

    // Shows the day of a search result and the item it belongs to: the
    // meeting unfolded (with "Earlier" open for a past meeting of today), or
    // the day's brief card when that day has a brief.
    void openSearchHit(const SearchIndex::Hit &hit);

    // The pieces, for tests.
    bool isSearchFocused() const { return m_searchFocused; }
    QLabel *titleLabel() const { return m_title; }
    DayNavigator *dayNavigator() const { return m_navigator; }
    IconButton *refreshButton() const { return m_refresh; }
    MiniSpinner *refreshSpinner() const { return m_spinner; }
    IconButton *feedbackButton() const { return m_feedback; }
    IconButton *settingsButton() const { return m_settings; }
    QScrollArea *agendaArea() const { return m_agendaArea; }
    PopoverAgenda *agenda() const { return m_agenda; }
    ConnectGoogleView *connectView() const { return m_connect; }
    QWidget *footer() const { return m_footer; }
    QWidget *noticeRow() const { return m_noticeRow; }
    ClampedText *noticeText() const { return m_notice; }
    SearchBar *searchBar() const { return m_searchBar; }
    QScrollArea *resultsArea() const { return m_resultsArea; }
    SearchResultsView *results() const { return m_results; }
    QAction *refreshAction() const { return m_refreshAction; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Given the keyboard as the popup opens, the view hands it to the search
    // field when there is one, so typing searches at once.
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeFooter();
    void makeShortcuts();

    // Follow the model and the view state.
    void updateTitle();
    void updateAccount();
    void updateRefresh();
    void updateNavigatorKeys();
    void updateNotice();
    void updateSearching();
    void updateHeights();
    void measure();
    void reportScreen(bool always);
    void takeNoteRequest();

    void refresh();
    void sendFeedback();
    void retranslate();

    std::optional<qreal> screenHeight() const;
    // Takes the keyboard when nothing in the popup has it.
    void keepKeyboard();

    AppModel &m_model;
    Dependencies m_deps;
    PopoverViewState *m_state;

    qreal m_agendaHeight;
    qreal m_resultsHeight;
    bool m_searchFocused = false;
    bool m_measuring = false;
    // The title went out of date while the popup was closed: it is made
    // again as the popup opens.
    bool m_titleStale = false;
    std::optional<FeedbackContext> m_lastScreen;

    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    DayNavigator *m_navigator = nullptr;
    QWidget *m_refreshHolder = nullptr;
    QStackedLayout *m_refreshStack = nullptr;
    IconButton *m_refresh = nullptr;
    MiniSpinner *m_spinner = nullptr;
    IconButton *m_feedback = nullptr;
    IconButton *m_settings = nullptr;
    AppMoveBanner *m_moveBanner = nullptr;
    QScrollArea *m_agendaArea = nullptr;
    QWidget *m_agendaContent = nullptr;
    PopoverAgenda *m_agenda = nullptr;
    QWidget *m_connectHolder = nullptr;
    ConnectGoogleView *m_connect = nullptr;
    QWidget *m_footer = nullptr;
    QWidget *m_noticeRow = nullptr;
    Glyph *m_noticeSymbol = nullptr;
    ClampedText *m_notice = nullptr;
    SearchBar *m_searchBar = nullptr;
    QScrollArea *m_resultsArea = nullptr;
    QWidget *m_resultsContent = nullptr;
    SearchResultsView *m_results = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_refreshAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_quitAction = nullptr;
};
