/*
 * Owns the settings window and switches its panes. The first show() runs the factories and wraps
 * each view in a scroll area; later calls reuse them and only fit the sizes to the screen again. A
 * tab change leads to select(), which swaps the scroll area in the layout, and the fixed-size
 * layout then resizes the window. Tab indexes and m_order run in parallel, so a tab's index is
 * also its pane's place in that list.
 */
#include "Views/Settings/SettingsWindowController.h"

#include "App/AppModel.h"
#include "Diagnostics/Feedback.h"
#include "Presentation/Theme.h"
#include "Presentation/WindowTitle.h"
#include "Views/Settings/AIPane.h"
#include "Views/Settings/AboutPane.h"
#include "Views/Settings/AccountsPane.h"
#include "Views/Settings/AlertsPane.h"
#include "Views/Settings/GeneralPane.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/WindowPlacement.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QWidget>

namespace {
constexpr qreal tabIconSize = 20;

QIcon tabIcon(const QString &symbol)
{
    QIcon icon;
    // One pixmap for normal screens and one for double density, so that the icon stays sharp on
    // both.
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(
            Glyph::pixmap(symbol, tabIconSize, tabIconSize * 0.8, Theme::shared().color(Theme::Color::label), ratio));
    return icon;
}
} // namespace

SettingsWindowController &SettingsWindowController::shared()
{
    // Never deleted, so the window is not torn down among the static objects at exit, when the
    // QApplication may already be gone.
    static SettingsWindowController *controller = new SettingsWindowController(standardPanes());
    return *controller;
}

QMap<SettingsWindowController::Pane, SettingsWindowController::PaneFactory> SettingsWindowController::standardPanes()
{
    QMap<Pane, PaneFactory> panes;
    // The model is fetched inside the factory, so it is not touched until the window is built.
    panes.insert(Pane::general, []() -> QWidget * {
        AppModel &model = AppModel::shared();
        return new GeneralPane(GeneralPane::standard(model));
    });
    panes.insert(Pane::accounts,
                 []() -> QWidget * { return new AccountsPane(AppModel::shared(), AccountsPane::standard()); });
    panes.insert(Pane::alerts, []() -> QWidget * { return new AlertsPane(AlertsPane::standard(AppModel::shared())); });
    panes.insert(Pane::ai, []() -> QWidget * {
        AppModel &model = AppModel::shared();
        return new AIPane(&model, AIPane::standard(model));
    });
    panes.insert(Pane::about, []() -> QWidget * { return new AboutPane(AboutPane::standard()); });
    return panes;
}

SettingsWindowController::SettingsWindowController(QMap<Pane, PaneFactory> panes, QObject *parent)
    : QObject(parent), m_factories(std::move(panes))
{
    // Takes the order from allCases() and leaves out panes without a factory, so that these get no
    // tab.
    for (const Pane pane : SettingsPanes::allCases())
        if (m_factories.contains(pane))
            m_order.append(pane);
}

SettingsWindowController::~SettingsWindowController()
{
    // The window has no parent to delete it. The tab bar, scroll areas and views go with it.
    delete m_window;
}

std::optional<SettingsWindowController::Pane> SettingsWindowController::currentPane() const
{
    if (!m_tabs || m_tabs->currentIndex() < 0)
        return std::nullopt;
    return m_order.value(m_tabs->currentIndex());
}

void SettingsWindowController::show(std::optional<Pane> pane)
{
    if (!m_window)
        build();
    else
        fitToScreen();
    // Changing the tab calls select() at once, before the window is shown, so a reopened window
    // does not flash the old pane.
    if (pane && m_order.contains(*pane))
        m_tabs->setCurrentIndex(int(m_order.indexOf(*pane)));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // select() records the screen only while the window is visible, so an opening has to be
    // recorded here, after show().
    if (const auto current = currentPane())
        Feedback::setScreen(SettingsPanes::screen(*current));
}

void SettingsWindowController::build()
{
    // Titled, closable and minimisable; the size follows the tab, never the user.
    auto *window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                            | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                                            | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("settingsWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_layout = new QVBoxLayout(window);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Holds the window at the layout's size hint, so it follows the scroll area now in the layout
    // and cannot be resized by hand.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    m_tabs = new QTabBar(window);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(int(tabIconSize), int(tabIconSize)));
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 6, 0, 0);
    tabRow->addStretch(1);
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    m_layout->addLayout(tabRow);

    for (const Pane pane : m_order) {
        QWidget *view = m_factories.value(pane)();
        // The view needs its final size before it goes into the scroll area, which is told not to
        // resize it and whose own size is worked out from it.
        fitPane(view, pane);
        view->setAccessibleName(SettingsPanes::title(pane));
        // A pane taller than the screen's work area scrolls inside the window.
        auto *holder = new QScrollArea(window);
        holder->setFrameShape(QFrame::NoFrame);
        holder->setFocusPolicy(Qt::NoFocus);
        holder->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        holder->setWidgetResizable(false);
        holder->setWidget(view);
        // Stays out of the layout until select() puts it there; otherwise each pane would add to
        // the window's height.
        holder->hide();
        m_views.insert(pane, view);
        m_holders.insert(pane, holder);
        // Panes that reload their data when the window comes forward have a cameForward() slot.
        if (view->metaObject()->indexOfSlot("cameForward()") >= 0)
            connect(this, SIGNAL(cameForward()), view, SLOT(cameForward()));
        m_tabs->addTab(SettingsPanes::title(pane));
    }
    updateIcons();
    connect(&Theme::shared(), &Theme::changed, this, &SettingsWindowController::updateIcons);
    // Connected after the tabs are added. The first addTab() already made tab 0 current, so
    // build() calls select() itself further down.
    connect(m_tabs, &QTabBar::currentChanged, this, &SettingsWindowController::select);

    auto *close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), window);
    connect(close, &QShortcut::activated, window, &QWidget::close);
    window->installEventFilter(this);
    m_window = window;
    // The order matters: the scroll areas get their sizes, the first pane enters the layout, and
    // only then is the window centred.
    fitToScreen();
    select(m_tabs->currentIndex());
    WindowPlacement::centre(window, window->screen());
    WindowPlacement::keepInside(window);
}

void SettingsWindowController::fitToScreen()
{
    // Item 0 is the tab row, which build() adds before any pane.
    const int tabRow = m_layout->itemAt(0)->sizeHint().height();
    const int height = WindowPlacement::room(m_window).height() - tabRow;
    for (auto it = m_holders.cbegin(); it != m_holders.cend(); ++it) {
        QScrollArea *holder = it.value();
        const QSize pane = m_views.value(it.key())->size();
        // With room for 700 and a tab row of 60, 640 is left: a pane 900 tall is cut to 640 and
        // scrolls, one 500 tall keeps its height.
        const bool scrolls = pane.height() > height;
        holder->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // The bar's width is added to the pane's, so that the bar does not cover the right edge of
        // the content.
        const int bar = scrolls ? holder->verticalScrollBar()->sizeHint().width() : 0;
        holder->setFixedSize(pane.width() + bar, scrolls ? std::max(height, 0) : pane.height());
    }
}

void SettingsWindowController::fitPane(QWidget *view, Pane pane)
{
    // Wrapped text makes the height depend on the width, so it is asked for at the real width; the
    // plain size hint may assume another.
    const int needed = view->hasHeightForWidth() ? view->heightForWidth(SettingsPanes::width) : view->sizeHint().height();
    view->setFixedSize(SettingsPanes::width, std::max(SettingsPanes::height(pane), needed));
}

void SettingsWindowController::select(int index)
{
    const Pane pane = m_order.value(index);
    QWidget *view = m_holders.value(pane);
    // Without a scroll area for the pane, or with it already shown, the layout and title stay as
    // they are.
    if (!view || view == m_shown)
        return;
    if (m_shown) {
        // removeWidget() only ends the layout's control; the old pane would stay visible if it
        // were not hidden too.
        m_layout->removeWidget(m_shown);
        m_shown->hide();
    }
    m_layout->addWidget(view);
    view->show();
    m_shown = view;
    m_window->setWindowTitle(WindowTitle::of(SettingsPanes::title(pane)));
    if (m_window->isVisible())
        Feedback::setScreen(SettingsPanes::screen(pane));
}

void SettingsWindowController::updateIcons()
{
    // The theme's colour is fixed in the pixmaps, so a theme change has to draw them anew.
    for (int i = 0; i < m_order.size(); ++i)
        m_tabs->setTabIcon(i, tabIcon(SettingsPanes::tabSymbol(m_order[i])));
}

bool SettingsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event still goes on to the window.
    if (watched == m_window && event->type() == QEvent::WindowActivate)
        emit cameForward();
    return QObject::eventFilter(watched, event);
}
