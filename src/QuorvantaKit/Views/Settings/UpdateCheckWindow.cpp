/*
 * Builds one window whose lasting widgets are refilled whenever the updater's check changes. The
 * updater's signal runs follow, which hides the window or hands the check to showCheck; that
 * derives the content from the check and the app's version and rebuilds the row of buttons. Clicks
 * come back through act: an install is passed to the updater, any other button closes the window,
 * and closing dismisses the check. Drawing a check doesn't bring the window up; present does that.
 */
#include "Views/Settings/UpdateCheckWindow.h"

#include "Presentation/Theme.h"
#include "Presentation/WindowTitle.h"
#include "Support/AppInfo.h"
#include "Views/Settings/AccentButton.h"
#include "Views/Settings/ThemedLabel.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/WindowPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

using Button = UpdateCheckContent::Button;
using Phase = Updater::UserCheck::Phase;

UpdateCheckWindow::UpdateCheckWindow(Updater *updater, QWidget *parent) : QWidget(parent, Qt::Window), m_updater(updater)
{
    setWindowTitle(WindowTitle::of(UpdateCheckContent::windowTitle()));
    setAccessibleName(UpdateCheckContent::windowTitle());
    setFixedWidth(UpdateCheckContent::width);
    setAutoFillBackground(true);
    WindowPlacement::keepInside(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(UpdateCheckContent::padding, UpdateCheckContent::padding, UpdateCheckContent::padding,
                               UpdateCheckContent::padding);
    layout->setSpacing(UpdateCheckContent::spacing);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    m_spinner = new MiniSpinner(14);
    m_spinner->setAccessibleName(tr("Working"));
    heading->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_title = new ThemedLabel(QString(), Theme::Color::label, UpdateCheckContent::titleSize, QFont::DemiBold);
    m_title->setWordWrap(true);
    heading->addWidget(m_title, 1);
    layout->addLayout(heading);

    m_detail = new ThemedLabel(QString(), Theme::Color::secondaryLabel, UpdateCheckContent::detailSize);
    m_detail->setWordWrap(true);
    layout->addWidget(m_detail);

    m_notes = new QTextBrowser;
    m_notes->setAccessibleName(tr("Release notes"));
    // Keeps the browser from loading a link's target in place of the notes.
    m_notes->setOpenLinks(false);
    m_notes->setFixedHeight(UpdateCheckContent::notesHeight);
    m_notes->setFont(Theme::font(UpdateCheckContent::detailSize));
    layout->addWidget(m_notes);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);

    // Also does the first fill: the call at the constructor's end draws the current check, or a
    // default one when there is no updater. A theme change therefore makes the buttons anew as
    // well.
    const auto recolour = [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::shared().color(Theme::Color::windowBackground));
        palette.setColor(QPalette::Base, Theme::shared().color(Theme::Color::controlBackground));
        palette.setColor(QPalette::Text, Theme::shared().color(Theme::Color::label));
        setPalette(palette);
        showCheck(m_updater ? m_updater->userCheck() : Updater::UserCheck{});
    };
    connect(&Theme::shared(), &Theme::changed, this, recolour);
    if (m_updater)
        connect(m_updater, &Updater::userCheckChanged, this, &UpdateCheckWindow::follow);
    recolour();
}

UpdateCheckWindow &UpdateCheckWindow::shared()
{
    // Kept for the life of the process; closing only hides it, so later calls get the same window
    // back.
    static UpdateCheckWindow *window = new UpdateCheckWindow(&Updater::shared());
    return *window;
}

void UpdateCheckWindow::follow()
{
    // The QPointer turns null once the updater is destroyed.
    if (!m_updater)
        return;
    const Updater::UserCheck &check = m_updater->userCheck();
    // The user closed it or chose "Later"; an install ends the process.
    if (check.phase == Phase::none) {
        // Hiding sends no close event, so dismissUserCheck isn't called from here for a check that
        // is already gone.
        hide();
        return;
    }
    showCheck(check);
}

void UpdateCheckWindow::present()
{
    show();
    raise();
    activateWindow();
}

void UpdateCheckWindow::showCheck(const Updater::UserCheck &check)
{
    m_content = UpdateCheckContent::of(check, AppInfo::version());
    m_title->setText(m_content.title);
    m_detail->setText(m_content.detail);
    m_detail->setVisible(!m_content.detail.isEmpty());
    // Release notes are shown as plain text: they come from the network.
    m_notes->setPlainText(m_content.notes);
    m_notes->setVisible(!m_content.notes.isEmpty());
    m_spinner->setVisible(m_content.spinner);

    // Deleting a widget takes it out of its layout, so only the stretch added in the constructor
    // remains and the new buttons line up at the right.
    for (const auto &entry : std::as_const(m_buttonList))
        delete entry.second;
    m_buttonList.clear();
    for (int i = 0; i < m_content.buttons.size(); ++i) {
        const Button which = m_content.buttons[i];
        auto *button = which == Button::installAndRelaunch ? new AccentButton(UpdateCheckContent::buttonTitle(which))
                                                           : new QPushButton(UpdateCheckContent::buttonTitle(which));
        button->setAccessibleName(button->text());
        button->setFont(Theme::font(13));
        // The content's order decides: the last button, with two of them the one at index 1,
        // becomes the default and gets the focus below.
        const bool isDefault = i == m_content.buttons.size() - 1;
        button->setDefault(isDefault);
        button->setAutoDefault(isDefault);
        connect(button, &QPushButton::clicked, this, [this, which] { act(which); });
        m_buttons->addWidget(button);
        m_buttonList.append({which, button});
    }
    if (!m_buttonList.isEmpty())
        m_buttonList.last().second->setFocus();
    // The width is fixed, so it is the height that follows the wrapped texts and the parts just
    // shown or hidden.
    adjustSize();
}

// The result is valid only until the next showCheck, which deletes the buttons; null when the
// current content has no such button.
QAbstractButton *UpdateCheckWindow::button(Button which) const
{
    for (const auto &entry : m_buttonList)
        if (entry.first == which)
            return entry.second;
    return nullptr;
}

void UpdateCheckWindow::act(Button which)
{
    if (which == Button::installAndRelaunch) {
        if (m_updater)
            m_updater->installFromUserCheck();
        // The window stays open, so follow can show the phases that come next.
        return;
    }
    // Goes through closeEvent, which tells the updater; dismissing the check here too would do it
    // twice.
    close();
}

void UpdateCheckWindow::closeEvent(QCloseEvent *event)
{
    // An install under way cannot be put off.
    if (m_updater && m_updater->userCheck().phase == Phase::installing) {
        event->ignore();
        return;
    }
    if (m_updater)
        m_updater->dismissUserCheck();
    QWidget::closeEvent(event);
}

void UpdateCheckWindow::keyPressEvent(QKeyEvent *event)
{
    // A plain QWidget has no Escape handling of its own, unlike a dialog. Going through close
    // means an install under way refuses this key too.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
