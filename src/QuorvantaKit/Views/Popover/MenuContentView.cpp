/*
 * Assembles the popup from a header, an optional move banner, the agenda or the connect screen, a
 * footer with notice and search field, and the search results. The model's signals drive small
 * update methods that show, hide or relabel these parts, while user actions go to the model and
 * come back as such signals. Heights take their own path: a content asks for layout, eventFilter
 * queues measure, measure stores the natural heights and updateHeights fixes the two scroll areas.
 * The constructor builds every part before it runs the updates, because they use the widgets
 * without null checks.
 */
#include "Views/Popover/MenuContentView.h"

#include "App/AppActions.h"
#include "App/AppModel.h"
#include "Diagnostics/Feedback.h"
#include "Platform/SystemTimeZone.h"
#include "Presentation/AppMoveBannerContent.h"
#include "Presentation/DayTitle.h"
#include "Presentation/PopoverHeights.h"
#include "Presentation/PopoverViewState.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Support/Async.h"
#include "Support/DayKey.h"
#include "Support/OAuthConfig.h"
#include "Views/Feedback/FeedbackWindowController.h"
#include "Views/Popover/AppMoveBanner.h"
#include "Views/Popover/ConnectGoogleView.h"
#include "Views/Popover/PopoverAgenda.h"
#include "Views/Popover/PopoverScrollArea.h"
#include "Views/Search/SearchBar.h"
#include "Views/Search/SearchResultsView.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/ClosedWindow.h"
#include "Views/Shared/DayNavigator.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/PlainToolTip.h"
#include "Views/Shared/ScreenFreeArea.h"

#include <cmath>
#include <QAction>
#include <QCoreApplication>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int controlSide = 26;
constexpr qreal titleSize = 20;
constexpr qreal subtitleSize = 13;
// The title may shrink to this share of its size before it is cut.
constexpr qreal titleMinimumScale = 0.8;

// A content's height at the popup's width: its height for that width when it wraps, else its hint.
int contentHeight(const QWidget *content, int width)
{
    if (content->hasHeightForWidth())
        return content->heightForWidth(width);
    return content->sizeHint().height();
}
} // namespace

// Leaves state and screenArea unset, because their defaults need the view itself; the constructor
// supplies those.
MenuContentView::Dependencies MenuContentView::Dependencies::standard()
{
    Dependencies deps;
    deps.location = [] { return AppMover::current(); };
    deps.googleConfigured = [] { return OAuthConfig::googleClientID().has_value(); };
    deps.timeZone = &SystemTimeZone::current;
    // Queued, so the key's own handling ends before the application does.
    deps.quit = [] {
        // AppActions::quit is looked up when the timer fires, so an action installed after this
        // object was made still counts.
        QTimer::singleShot(0, qApp, [] {
            if (AppActions::quit)
                AppActions::quit();
            else
                QCoreApplication::quit();
        });
    };
    return deps;
}

MenuContentView::MenuContentView(AppModel &model, QWidget *parent)
    : MenuContentView(model, Dependencies::standard(), parent)
{
}

// m_state is chosen from m_deps, as the parameter has been moved from by then; m_deps must
// therefore be declared before m_state in the class. A state passed in keeps its owner, while one
// made here is a child of the view.
MenuContentView::MenuContentView(AppModel &model, Dependencies dependencies, QWidget *parent)
    : QWidget(parent), m_model(model), m_deps(std::move(dependencies)), m_state(m_deps.state ? m_deps.state : new PopoverViewState(this)),
      m_agendaHeight(PopoverHeights::initialAgenda), m_resultsHeight(PopoverHeights::initialResults)
{
    // Each empty dependency gets its default separately, so a caller can replace one and leave the
    // rest out.
    const Dependencies standard = Dependencies::standard();
    if (!m_deps.screenArea) {
        // The screen the popup's window is on (the tray item's), not the primary one.
        m_deps.screenArea = [this]() -> std::optional<QRect> {
            const QScreen *shownOn = QWidget::screen();
            if (!shownOn)
                return std::nullopt;
            return ScreenFreeArea::of(shownOn);
        };
    }
    if (!m_deps.location)
        m_deps.location = standard.location;
    if (!m_deps.googleConfigured)
        m_deps.googleConfigured = standard.googleConfigured;
    if (!m_deps.timeZone)
        m_deps.timeZone = standard.timeZone;
    if (!m_deps.quit)
        m_deps.quit = standard.quit;

    setObjectName(QStringLiteral("popoverRoot"));
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());

    // Asked once, at construction, so a view built without the banner does not gain one later.
    const AppMover::Location location = m_deps.location();
    if (AppMoveBannerContent::shows(location)) {
        // The banner keeps the popup's side margins and its gap below itself.
        m_moveBanner = new AppMoveBanner(location, {}, this);
        column->addWidget(m_moveBanner);
    }

    m_agendaContent = new QWidget;
    auto *agendaColumn = new QVBoxLayout(m_agendaContent);
    // measure adds this bottom margin of 12 by hand, so the two must change together.
    agendaColumn->setContentsMargins(0, 0, 0, 12);
    agendaColumn->setSpacing(0);
    m_agenda = new PopoverAgenda(m_model, *m_state, m_agendaContent);
    agendaColumn->addWidget(m_agenda);
    agendaColumn->addStretch(1);
    m_agendaArea = new PopoverScrollArea(m_agendaContent, this);
    m_agendaArea->setAccessibleName(tr("Agenda"));
    column->addWidget(m_agendaArea);

    m_connectHolder = new QWidget(this);
    auto *connectMargins = new QVBoxLayout(m_connectHolder);
    connectMargins->setContentsMargins(20, 0, 20, 20);
    m_connect = new ConnectGoogleView(m_model, m_deps.googleConfigured, m_connectHolder);
    connectMargins->addWidget(m_connect);
    column->addWidget(m_connectHolder);

    // Added before the results area, so the results open below the search field. makeFooter also
    // creates m_searchBar, which has to exist before it is given m_results.
    column->addWidget(makeFooter());

    m_resultsContent = new QWidget;
    auto *resultsColumn = new QVBoxLayout(m_resultsContent);
    // The margins 8 and 12 are added again in measure and must match it.
    resultsColumn->setContentsMargins(0, 8, 0, 12);
    resultsColumn->setSpacing(0);
    m_results = new SearchResultsView(m_model, m_resultsContent);
    resultsColumn->addWidget(m_results);
    resultsColumn->addStretch(1);
    m_resultsArea = new PopoverScrollArea(m_resultsContent, this);
    m_resultsArea->setAccessibleName(tr("Search results"));
    column->addWidget(m_resultsArea);
    m_searchBar->setResults(m_results);
    connect(m_results, &SearchResultsView::openSearchHit, this, &MenuContentView::openSearchHit);

    // Has to precede updateAccount, whose call to updateRefresh uses m_refreshAction.
    makeShortcuts();

    // The contents report their heights by asking for a new layout.
    m_agendaContent->installEventFilter(this);
    m_agenda->installEventFilter(this);
    m_resultsContent->installEventFilter(this);
    m_results->installEventFilter(this);
    m_title->installEventFilter(this);

    AppModel *source = &m_model;
    connect(source, &AppModel::isGoogleSignedInChanged, this, &MenuContentView::updateAccount);
    connect(source, &AppModel::dayOffsetChanged, this, &MenuContentView::updateTitle);
    connect(source, &AppModel::nowChanged, this, &MenuContentView::updateTitle);
    connect(source, &AppModel::dayOffsetChanged, this, [this] { m_navigator->setOffset(m_model.dayOffset()); });
    connect(source, &AppModel::isRefreshingChanged, this, &MenuContentView::updateRefresh);
    connect(source, &AppModel::isLoadingDayChanged, this, &MenuContentView::updateRefresh);
    connect(source, &AppModel::errorMessageChanged, this, &MenuContentView::updateNotice);
    connect(source, &AppModel::dayNoticeChanged, this, &MenuContentView::updateNotice);
    connect(source, &AppModel::searchQueryChanged, this, &MenuContentView::updateSearching);
    connect(source, &AppModel::requestedNoteIDChanged, this, &MenuContentView::takeNoteRequest);
    // Connected to the signals for values that screenInput reads. Many of them change nothing in
    // the report, and reportScreen drops such repeats.
    const auto screenChanged = [this] { reportScreen(false); };
    connect(source, &AppModel::dayOffsetChanged, this, screenChanged);
    connect(source, &AppModel::prepChanged, this, screenChanged);
    connect(source, &AppModel::briefExpandedDaysChanged, this, screenChanged);
    connect(source, &AppModel::nowChanged, this, screenChanged);
    connect(m_state, &PopoverViewState::expandedIDChanged, this, screenChanged);
    connect(&m_state->editing(), &TextEditingKey::changed, this, &MenuContentView::updateNavigatorKeys);
    connect(m_searchBar, &SearchBar::focusedChanged, this, [this](bool focused) {
        m_searchFocused = focused;
        updateNavigatorKeys();
        // The search field let the keyboard go (Escape) and nothing took it:
        // the view keeps it, so the popup's keys still work.
        if (!focused)
            QMetaObject::invokeMethod(this, &MenuContentView::keepKeyboard, Qt::QueuedConnection);
    });
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        m_noticeSymbol->setColor(Tone::warning());
        updateTitle();
        update();
    });

    // Sets the first visibility of every part that depends on the account, then the refresh
    // control, notice, results and navigator keys. The button texts and the title follow in
    // retranslate.
    updateAccount();
    retranslate();
    // A request made before the popup first opened ("Open note" at launch) is answered now.
    takeNoteRequest();
}

MenuContentView::~MenuContentView()
{
    // QWidget's destructor still signals this view: closing the window takes
    // the keyboard from an open note, which saves it (the model and the
    // editing state change), or from the search field, and the children's
    // own ending saves their notes too. By then only a QWidget is left of the
    // view, so its slots are cut off here, while it is still whole.
    disconnect(&m_model, nullptr, this, nullptr);
    // The null signal and null slot match every connection from this sender to the view, lambdas
    // included, since they were made with the view as context. A sender connected in the
    // constructor needs its own line here.
    disconnect(m_state, nullptr, this, nullptr);
    disconnect(&m_state->editing(), nullptr, this, nullptr);
    disconnect(m_searchBar, nullptr, this, nullptr);
    disconnect(m_results, nullptr, this, nullptr);
    disconnect(&Theme::shared(), nullptr, this, nullptr);
}

QWidget *MenuContentView::makeHeader()
{
    m_header = new QWidget(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(4);

    m_title = new QLabel(m_header);
    m_title->setTextFormat(Qt::RichText);
    // The title's text must not influence the width: updateTitle fits the text to the label, and a
    // label that followed its text would feed back into that.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    row->addWidget(m_title, 1);
    row->addSpacing(8);

    // The first callback moves relative to the day shown, so a step of -1 at offset 2 asks for
    // offset 1. The second goes back to offset 0.
    m_navigator = new DayNavigator(
        m_model.dayOffset(), true, [this](int step) { m_model.showDay(m_model.dayOffset() + step, false); },
        [this] { m_model.showDay(0, false); }, m_header);
    row->addWidget(m_navigator);
    row->addSpacing(2);

    m_refreshHolder = new QWidget(m_header);
    // A fixed frame keeps the neighbouring buttons in place when the spinner takes the button's
    // turn.
    m_refreshHolder->setFixedSize(controlSide, controlSide);
    m_refreshStack = new QStackedLayout(m_refreshHolder);
    m_refresh = new IconButton(u"arrow.clockwise"_symbol, QString(), controlSide, [this] { refresh(); }, m_refreshHolder);
    auto *spinnerFrame = new QWidget(m_refreshHolder);
    auto *spinnerCentre = new QVBoxLayout(spinnerFrame);
    spinnerCentre->setContentsMargins(0, 0, 0, 0);
    m_spinner = new MiniSpinner(14, spinnerFrame);
    spinnerCentre->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The order matters: updateRefresh selects index 0 for the button and 1 for the spinner.
    m_refreshStack->addWidget(m_refresh);
    m_refreshStack->addWidget(spinnerFrame);
    row->addWidget(m_refreshHolder);

    m_feedback = new IconButton(u"exclamationmark.bubble"_symbol, QString(), controlSide, [this] { sendFeedback(); },
                                m_header);
    row->addWidget(m_feedback);
    m_settings = new IconButton(u"gearshape"_symbol, QString(), controlSide,
                                [] { AppActions::call(AppActions::openSettings); }, m_header);
    row->addWidget(m_settings);
    return m_header;
}

QWidget *MenuContentView::makeFooter()
{
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("popoverFooter"));
    auto *column = new QVBoxLayout(m_footer);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    m_noticeRow = new QWidget(m_footer);
    auto *noticeLine = new QHBoxLayout(m_noticeRow);
    noticeLine->setContentsMargins(0, 0, 0, 0);
    noticeLine->setSpacing(4);
    m_noticeSymbol = new Glyph(u"exclamationmark.triangle.fill"_symbol, 11, QFont::Normal, m_noticeRow);
    m_noticeSymbol->setColor(Tone::warning());
    noticeLine->addWidget(m_noticeSymbol, 0, Qt::AlignTop);
    m_notice = new ClampedText(QString(), Theme::font(11), Theme::Color::orange, 2, 0, m_noticeRow);
    noticeLine->addWidget(m_notice, 1);
    column->addWidget(m_noticeRow);

    m_searchBar = new SearchBar(m_model, m_footer);
    column->addWidget(m_searchBar);
    return m_footer;
}

void MenuContentView::makeShortcuts()
{
    const auto make = [this](const QKeySequence &keys, auto slot) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        // The keys work while the focus is on the view or one of its descendants. This context is
        // tied to the widget that holds the action, hence addAction below.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    m_findAction = make(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        // Signed out, the search field is hidden, so the key does nothing.
        if (m_model.isGoogleSignedIn())
            m_searchBar->setFocused(true);
    });
    m_quitAction = make(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { m_deps.quit(); });
    m_refreshAction = make(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { refresh(); });
    m_settingsAction = make(QKeySequence(Qt::CTRL | Qt::Key_Comma), [] { AppActions::call(AppActions::openSettings); });
}

// ---- Following the model ----

void MenuContentView::updateAccount()
{
    const bool signedIn = m_model.isGoogleSignedIn();
    m_navigator->setVisible(signedIn);
    m_refreshHolder->setVisible(signedIn);
    m_agendaArea->setVisible(signedIn);
    m_connectHolder->setVisible(!signedIn);
    m_searchBar->setVisible(signedIn);
    // These run after the visibility above because they refine it: the footer, the results and the
    // keys all depend on the account as well.
    updateRefresh();
    updateNotice();
    updateSearching();
    updateNavigatorKeys();
}

void MenuContentView::updateTitle()
{
    // The minute's wake of a closed popup does no date formatting and no
    // measuring of fonts: the title is made as the popup opens.
    if (ClosedWindow::contains(this)) {
        // showEvent reads this flag and makes the title that was put off here.
        m_titleStale = true;
        return;
    }
    m_titleStale = false;
    const QTimeZone zone = m_deps.timeZone();
    // The date is taken in the user's zone: 23:30 UTC on 1 March is already 2 March at UTC+1.
    const QDate day = m_model.displayedDay().toTimeZone(zone).date();
    const QList<DayTitle::Text> forms = DayTitle::shorter(m_model.dayOffset(), day);
    // Needs at least one form in the list. The first is also kept for the tool tip and the
    // accessible name.
    const DayTitle::Text &text = forms.first();
    const Theme &theme = Theme::shared();

    // The title and subtitle shrink together down to 0.8 of their size; past
    // that the date takes a shorter form, and only then the subtitle, then the
    // title, ends in an ellipsis.
    const int available = std::max(0, m_title->width());
    const QFont titleBase = Theme::font(titleSize, QFont::Bold);
    const QFont subtitleBase = Theme::font(subtitleSize, QFont::Medium);
    const QString gap = QStringLiteral("\u00A0\u00A0");
    const auto needed = [&](const DayTitle::Text &form, const QFont &t, const QFont &s) {
        return QFontMetricsF(t).horizontalAdvance(form.title) + QFontMetricsF(s).horizontalAdvance(gap + form.subtitle);
    };
    // Whole pixels, rounded down so that a scaled line never outgrows its room.
    const auto scaled = [](const QFont &base, qreal size, qreal scale) {
        QFont font = base;
        // At scale 0.8 the title's 20 gives 16 pixels and the subtitle's 13 gives 10.4, cut to 10.
        // The tiny addend stops a product such as 15.9999999 from dropping to 15.
        font.setPixelSize(std::max(1, int(std::floor(size * scale + 1e-6))));
        return font;
    };
    // The last form stands if none fits even at the smallest size; it is then cut further down.
    DayTitle::Text shown = forms.last();
    for (const DayTitle::Text &form : forms) {
        // Each form is tried at the smallest size, and the first that fits wins. With 180 pixels
        // of room and forms needing 210 and 170, the second is taken.
        if (available <= 0 || needed(form, scaled(titleBase, titleSize, titleMinimumScale),
                                     scaled(subtitleBase, subtitleSize, titleMinimumScale))
                                  <= available) {
            shown = form;
            break;
        }
    }
    qreal scale = 1;
    const qreal full = needed(shown, titleBase, subtitleBase);
    // Shrinks no more than needed: a form 200 wide at full size in 180 pixels gets 180 / 200 =
    // 0.9, so 18 pixels for the title and 11 for the subtitle.
    if (available > 0 && full > available)
        scale = std::max(titleMinimumScale, available / full);
    const QFont titleFont = scaled(titleBase, titleSize, scale);
    const QFont subtitleFont = scaled(subtitleBase, subtitleSize, scale);
    QString title = shown.title;
    QString subtitle = shown.subtitle;
    if (available > 0 && needed(shown, titleFont, subtitleFont) > available) {
        const QFontMetricsF titleMetrics(titleFont);
        const QFontMetricsF subtitleMetrics(subtitleFont);
        const qreal titleWidth = titleMetrics.horizontalAdvance(title);
        // What the subtitle may use once the whole title and the gap are placed. With 180
        // available, a title of 120 and a gap of 8, that is 52.
        const qreal room = available - titleWidth - subtitleMetrics.horizontalAdvance(gap);
        // A subtitle shorter than about two ellipses would say nothing. If an ellipsis is 10 wide,
        // a room of 52 keeps a cut subtitle, while a room of 7 drops it and gives the title the
        // full width.
        if (room > subtitleMetrics.horizontalAdvance(QStringLiteral("…")) * 2) {
            subtitle = subtitleMetrics.elidedText(subtitle, Qt::ElideRight, room);
        } else {
            subtitle.clear();
            title = titleMetrics.elidedText(title, Qt::ElideRight, available);
        }
    }
    const auto span = [](const QString &content, const QFont &font, const QColor &color) {
        // The colour and the text go into one arg call, which fills both places at once, so a
        // percent sign with a digit in the text is not taken for a placeholder. Escaping keeps the
        // text from being read as tags.
        return QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3; color:%4;\">%5</span>")
            .arg(font.family())
            .arg(font.pixelSize())
            .arg(font.weight() == QFont::Bold ? 700 : 500)
            .arg(QStringLiteral("rgba(%1, %2, %3, %4)")
                     .arg(color.red())
                     .arg(color.green())
                     .arg(color.blue())
                     .arg(color.alphaF(), 0, 'f', 3),
                 content.toHtmlEscaped());
    };
    QString html = span(title, titleFont, theme.color(Theme::Color::label));
    if (!subtitle.isEmpty())
        html += span(gap + subtitle, subtitleFont, theme.color(Theme::Color::secondaryLabel));
    // The pre style keeps the title on one line, where rich text could otherwise wrap at a space.
    m_title->setText(QStringLiteral("<span style=\"white-space:pre;\">%1</span>").arg(html));
    // The first form is used here, so the full date can still be read or heard when the visible
    // one is shortened.
    m_title->setToolTip(PlainToolTip::from(text.title + QStringLiteral("  ") + text.subtitle));
    m_title->setAccessibleName(text.title + QStringLiteral(", ") + text.subtitle);
}

void MenuContentView::updateRefresh()
{
    // Either kind of loading counts, so the spinner stays until both have ended. The action's
    // enabled state is also what refresh checks.
    const bool busy = m_model.isRefreshing() || m_model.isLoadingDay();
    m_refreshStack->setCurrentIndex(busy ? 1 : 0);
    m_refreshAction->setEnabled(m_model.isGoogleSignedIn() && !busy);
}

void MenuContentView::updateNavigatorKeys()
{
    // The day keys are off while the user types in the search field or a note, where the same keys
    // may be meant for the text.
    m_navigator->setShortcutsEnabled(m_model.isGoogleSignedIn() && !m_searchFocused && !m_state->editingNote());
}

void MenuContentView::updateNotice()
{
    // An error wins over the day's notice when both are set.
    const std::optional<QString> notice = m_model.errorMessage() ? m_model.errorMessage() : m_model.dayNotice();
    const bool signedIn = m_model.isGoogleSignedIn();
    const bool shows = signedIn && notice.has_value();
    m_notice->setText(notice.value_or(QString()));
    m_noticeRow->setToolTip(PlainToolTip::from(notice.value_or(QString())));
    m_noticeRow->setAccessibleName(notice.value_or(QString()));
    m_noticeRow->setVisible(shows);
    // Without an account the connect screen shows the error itself, so the
    // footer would be an empty bar: it goes with the search field.
    m_footer->setVisible(signedIn);
}

void MenuContentView::updateSearching()
{
    // The visibility is set first, then the heights, as searching also changes the agenda's share.
    m_resultsArea->setVisible(isSearching());
    updateHeights();
    reportScreen(false);
}

void MenuContentView::takeNoteRequest()
{
    // A copy, so the ID is still valid after the request is cleared.
    const std::optional<QString> id = m_model.requestedNoteID();
    if (!id)
        return;
    // A meeting that has ended sits in the folded "Earlier" section: the
    // rule opens that too, or the note would stay out of sight.
    m_agenda->openMeeting(*id, AgendaLists::OpenedFrom::noteRequest);
    // Cleared so the request is answered once. If clearing signals a change, this method runs
    // again and stops at the empty ID.
    m_model.setRequestedNoteID(std::nullopt);
}

// ---- Heights ----

std::optional<qreal> MenuContentView::screenHeight() const
{
    const std::optional<QRect> area = m_deps.screenArea();
    // An empty rectangle counts as no known screen, so the height rules never see a height of
    // zero.
    if (!area || area->isEmpty())
        return std::nullopt;
    return area->height();
}

bool MenuContentView::isSearching() const
{
    return m_model.isGoogleSignedIn() && !m_model.searchQuery().isEmpty();
}

qreal MenuContentView::agendaFrameHeight() const
{
    return PopoverHeights::agenda(m_agendaHeight, isSearching(), screenHeight());
}

qreal MenuContentView::resultsFrameHeight() const
{
    // Builds on the agenda's final height, not its natural one, since both areas share one screen.
    return PopoverHeights::results(m_resultsHeight, agendaFrameHeight(), screenHeight());
}

void MenuContentView::measure()
{
    // Fixing the heights can set off more layout work, and the flag stops a nested call from
    // measuring halfway through.
    if (m_measuring)
        return;
    m_measuring = true;
    // Measures the agenda itself and adds the margins of its column, as the column also holds a
    // stretch. An agenda 300 high gives 312, and results 200 high give 200 + 8 + 12 = 220.
    const qreal agenda = contentHeight(m_agenda, width) + 12;
    const qreal results = contentHeight(m_results, width) + 8 + 12;
    // Written only when they change, so a stable layout settles.
    bool changed = false;
    if (!qFuzzyCompare(agenda, m_agendaHeight)) {
        m_agendaHeight = agenda;
        changed = true;
    }
    if (!qFuzzyCompare(results, m_resultsHeight)) {
        m_resultsHeight = results;
        changed = true;
    }
    if (changed)
        updateHeights();
    m_measuring = false;
}

void MenuContentView::updateHeights()
{
    const int agenda = qRound(agendaFrameHeight());
    // setFixedHeight is skipped when nothing differs, because it asks for another layout and the
    // filter would answer that with a new measure.
    if (m_agendaArea->height() != agenda || m_agendaArea->minimumHeight() != agenda)
        m_agendaArea->setFixedHeight(agenda);
    const int results = qRound(resultsFrameHeight());
    if (m_resultsArea->minimumHeight() != results)
        m_resultsArea->setFixedHeight(results);
    // Tells the window that holds the view that its preferred height may have changed.
    updateGeometry();
}

// ---- Feedback's screen ----

PopoverScreen::Input MenuContentView::screenInput() const
{
    PopoverScreen::Input input;
    input.signedIn = m_model.isGoogleSignedIn();
    input.searching = isSearching();
    input.dayOffset = m_model.dayOffset();
    input.expandedID = m_state->expandedID();
    if (input.expandedID) {
        const auto state = m_model.prep().constFind(*input.expandedID);
        // An expanded meeting without an entry leaves input.prep at its initial value.
        if (state != m_model.prep().cend())
            input.prep = state->kind();
    }
    // Expanded briefs are stored by day key, so the key is made in the same time zone as elsewhere
    // in the view.
    input.briefOpen = m_model.briefExpandedDays().contains(DayKey::of(m_model.displayedDay(), m_deps.timeZone()));
    return input;
}

FeedbackContext MenuContentView::screen() const
{
    return PopoverScreen::report(screenInput());
}

void MenuContentView::reportScreen(bool always)
{
    // While the popup is closed feedback keeps "closed"; the report is renewed when it opens.
    if (!isVisible())
        return;
    const FeedbackContext now = screen();
    // m_lastScreen does not learn of a report made elsewhere, such as the one on closing. always
    // skips the comparison, so the same screen is sent again on reopening.
    if (!always && m_lastScreen == now)
        return;
    m_lastScreen = now;
    Feedback::setScreen(now.feature, now.fields);
}

// ---- Actions ----

void MenuContentView::refresh()
{
    // The action is off while signed out or loading, so the button and Ctrl+R follow one rule and
    // no second refresh starts on top of a running one.
    if (!m_refreshAction->isEnabled())
        return;
    // The outcome shows through the model's published state.
    Async::startVoid(m_model.refreshDisplayedDay());
}

void MenuContentView::sendFeedback()
{
    // The screen last reported, taken before closing the popup reports "closed".
    const FeedbackContext context{Feedback::screen(), Feedback::screenFields(), std::nullopt};
    AppActions::call(AppActions::closePopover);
    FeedbackWindowController::shared().show(context);
}

void MenuContentView::openSearchHit(const SearchIndex::Hit &hit)
{
    const QTimeZone zone = m_deps.timeZone();
    const QDate today = m_model.now().toTimeZone(zone).date();
    const QDate day = hit.at.toTimeZone(zone).date();
    // Counts calendar days: from 3 March to a hit on 1 March it is -2. An invalid date falls back
    // to 0, which is today.
    const int days = today.isValid() && day.isValid() ? int(today.daysTo(day)) : 0;

    m_model.clearSearch();
    m_searchBar->setFocused(false);
    // Set directly, so the day keys return at once without waiting for the search field's signal.
    m_searchFocused = false;
    updateNavigatorKeys();

    // The day must be switched before the meeting is opened, since the agenda lists the displayed
    // day.
    m_model.showDay(days, false);
    if (hit.meetingID) {
        m_agenda->openMeeting(*hit.meetingID, AgendaLists::OpenedFrom::searchHit, hit.at);
        return;
    }
    // A daily-brief hit: open that day's card. showDay has just replaced the
    // day's meetings (a day outside the cache starts empty while it loads),
    // so the card opens only on a brief that exists or is being made; a
    // brief made now would be made from an empty list and replace the one
    // the user searched for.
    const QDateTime shown = m_model.displayedDay();
    const QString key = DayKey::of(shown, zone);
    // toggleBrief would close a card that is already open, so an open one is left as it is.
    if (m_model.briefExpandedDays().contains(key))
        return;
    if (!m_model.brief(shown) && !m_model.briefGeneratingDays().contains(key))
        return;
    // Today's meetings are kept in a separate list from those of another displayed day, so offset
    // 0 takes the former.
    m_model.toggleBrief(shown, days != 0 ? m_model.dayMeetings() : m_model.meetings());
}

// ---- Events ----

bool MenuContentView::eventFilter(QObject *watched, QEvent *event)
{
    // The title fits itself to the room the header row gives it.
    if (watched == m_title && event->type() == QEvent::Resize)
        updateTitle();
    // The filter runs before the watched widget has handled the request, so measuring waits in the
    // event queue until the new layout is done. Extra queued calls find the heights unchanged and
    // do nothing more.
    if (event->type() == QEvent::LayoutRequest
        && (watched == m_agenda || watched == m_agendaContent || watched == m_results || watched == m_resultsContent))
        QMetaObject::invokeMethod(this, &MenuContentView::measure, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void MenuContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_titleStale)
        updateTitle();
    // Each opening renews the report (the popup's closing reported "closed").
    if (!event->spontaneous())
        reportScreen(true);
    measure();
    // measure updates the frames only when a content's height has changed, but the screen may be a
    // different one since the last opening, so this runs in any case.
    updateHeights();
}

void MenuContentView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Opening the popup puts the cursor in the search field. Other reasons are left alone;
    // keepKeyboard depends on that, or the field would take back the focus it has just let go.
    if (event->reason() == Qt::PopupFocusReason && m_model.isGoogleSignedIn() && m_searchBar->isVisible())
        m_searchBar->setFocused(true, true);
}

void MenuContentView::keepKeyboard()
{
    // Runs queued, so a widget that takes the focus right after the search field is seen here and
    // keeps it.
    if (isVisible() && isActiveWindow() && !QApplication::focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void MenuContentView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MenuContentView::retranslate()
{
    // makeHeader creates the buttons with empty help texts, so this call is also what fills them
    // the first time.
    m_refresh->setHelp(tr("Refresh (Ctrl+R)"));
    m_feedback->setHelp(tr("Send Feedback"));
    m_settings->setHelp(tr("Settings (Ctrl+,)"));
    m_spinner->setAccessibleName(tr("Refreshing"));
    m_agendaArea->setAccessibleName(tr("Agenda"));
    m_resultsArea->setAccessibleName(tr("Search results"));
    // The title holds words and dates in the old language, so it is made again too.
    updateTitle();
}

void MenuContentView::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.fillRect(rect(), theme.color(Theme::Color::windowBackground));
    // Footer and results get the same faint tint over the background, so they read as one surface
    // while searching. The children paint on top of it.
    const QColor tint = theme.color(Theme::Color::label, 0.03);
    if (m_footer->isVisible()) {
        const QRect bar = m_footer->geometry();
        painter.fillRect(bar, tint);
        // The hairline over the footer's top edge.
        painter.fillRect(QRect(bar.left(), bar.top(), bar.width(), 1), theme.color(Theme::Color::label, 0.07));
    }
    if (m_resultsArea->isVisible())
        painter.fillRect(m_resultsArea->geometry(), tint);
}
