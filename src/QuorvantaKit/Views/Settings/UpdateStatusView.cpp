/*
 * Turns the updater's status into one row of widgets, and a click on its button into a call on the
 * updater. Each status change runs redraw, which gets the row's shape, texts, colour and action
 * from UpdateStatusContent, drops the previous body and builds a new one inside the lasting outer
 * layout. The click carries its row's action into perform, which starts an update, installs a
 * pending one or probes again. The view itself sets no status; it waits for the next signal.
 */
#include "Views/Settings/UpdateStatusView.h"

#include "Distribution/Updater.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Support/Log.h"
#include "Views/Settings/ThemedLabel.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/PillButton.h"

#include <QBoxLayout>
#include <QPushButton>

namespace {

constexpr qreal statusFontSize = 11;

// Has no value for normal, which leaves that colour to the glyph; statusLabel gives the same case
// the theme's label colour instead.
std::optional<QColor> colourOf(UpdateStatusContent::Colour colour)
{
    switch (colour) {
    case UpdateStatusContent::Colour::success: return Tone::success();
    case UpdateStatusContent::Colour::warning: return Tone::warning();
    case UpdateStatusContent::Colour::secondary: return Theme::shared().color(Theme::Color::secondaryLabel);
    case UpdateStatusContent::Colour::normal: break;
    }
    return std::nullopt;
}

ThemedLabel *statusLabel(const QString &text, UpdateStatusContent::Colour colour)
{
    auto *label = new ThemedLabel(text, Theme::Color::secondaryLabel, statusFontSize, QFont::Medium);
    // The two tones are passed as functions, not values, so the label asks for them again at each
    // theme change. Secondary needs no branch, as the label was built with that colour.
    if (colour == UpdateStatusContent::Colour::success)
        label->setFixedColor([] { return Tone::success(); });
    else if (colour == UpdateStatusContent::Colour::warning)
        label->setFixedColor([] { return Tone::warning(); });
    else if (colour == UpdateStatusContent::Colour::normal)
        label->setColorName(Theme::Color::label);
    return label;
}

// A small filled capsule: the prominent button of the row.
QAbstractButton *prominentButton(const QString &title)
{
    auto *button = new PillButton(title, QString(), PillButton::Style::filled(Theme::shared().color(Theme::Color::accent)));
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

UpdateStatusView::UpdateStatusView(Updater &updater, bool packaged, QWidget *parent)
    : QWidget(parent), m_updater(&updater), m_packaged(packaged)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_updater, &Updater::statusChanged, this, &UpdateStatusView::redraw);
    redraw();
}

void UpdateStatusView::redraw()
{
    using Shape = UpdateStatusContent::Shape;
    m_row = UpdateStatusContent::row(m_updater->status(), m_packaged);
    // An action that changes the status can bring control here from inside the old button's click.
    // The body is therefore hidden at once but deleted only when control is back in the event
    // loop.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // The old button goes with its body. Shapes without a button leave this null, which the
    // connect below relies on.
    m_button = nullptr;
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    body->setToolTip(m_row.tooltip);
    // Copied for the click handler, so a button performs the action it was made for even if m_row
    // has been replaced since.
    const UpdateStatusContent::Action action = m_row.action;
    switch (m_row.shape) {
    case Shape::nothing:
        break;
    case Shape::button:
        // The colour alone tells the retry from the prominent button; the action isn't looked at
        // here.
        if (m_row.colour == UpdateStatusContent::Colour::warning) {
            // The retry: a plain button in the warning colour.
            auto *retry = new QPushButton(m_row.text);
            retry->setFlat(true);
            retry->setFont(Theme::font(statusFontSize, QFont::Medium));
            retry->setCursor(Qt::PointingHandCursor);
            retry->setAccessibleName(m_row.text);
            QPalette palette = retry->palette();
            palette.setColor(QPalette::ButtonText, Tone::warning());
            retry->setPalette(palette);
            retry->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
            m_button = retry;
        } else {
            m_button = prominentButton(m_row.text);
        }
        row->addWidget(m_button);
        break;
    case Shape::readyRow:
        row->setSpacing(6);
        // In this shape the row's text titles the button, so the label beside it takes the detail.
        row->addWidget(statusLabel(m_row.detail, m_row.colour));
        m_button = prominentButton(m_row.text);
        row->addWidget(m_button);
        break;
    case Shape::progress: {
        row->setSpacing(4);
        auto *spinner = new MiniSpinner(10);
        spinner->setAccessibleName(m_row.text);
        row->addWidget(spinner, 0, Qt::AlignVCenter);
        row->addWidget(statusLabel(m_row.text, m_row.colour));
        break;
    }
    case Shape::label: {
        row->setSpacing(4);
        auto *glyph = new Glyph(m_row.symbol, statusFontSize);
        glyph->setColor(colourOf(m_row.colour));
        row->addWidget(glyph, 0, Qt::AlignVCenter);
        auto *text = statusLabel(m_row.text, m_row.colour);
        // The tooltip sits on the body, so its words are given to the label as well for assistive
        // tools.
        text->setAccessibleDescription(m_row.tooltip);
        row->addWidget(text);
        break;
    }
    }
    if (m_button)
        connect(m_button, &QAbstractButton::clicked, this, [this, action] { perform(action); });
    m_body = body;
    m_layout->addWidget(body);
    // A hidden widget takes no room in the surrounding layout, so the empty shape leaves no gap.
    setVisible(m_row.shape != Shape::nothing);
    updateGeometry();
}

void UpdateStatusView::perform(UpdateStatusContent::Action action)
{
    switch (action) {
    case UpdateStatusContent::Action::startUpdate: startUpdate(); break;
    case UpdateStatusContent::Action::installNow: installNow(); break;
    case UpdateStatusContent::Action::retry: m_updater->probe(); break;
    case UpdateStatusContent::Action::none: break;
    }
}

void UpdateStatusView::startUpdate()
{
    // Checked first, so the window isn't activated when no update check can follow.
    if (!m_updater->hasController())
        return;
    // The updater's window comes up in front of the settings window.
    if (QWidget *top = window())
        top->activateWindow();
    m_updater->checkForUpdates();
}

void UpdateStatusView::installNow()
{
    // The pending install may be gone by the time of the click; the ordinary update check then
    // takes its place.
    if (!m_updater->pendingInstall()) {
        startUpdate();
        return;
    }
    // Kept first: finishing the pending install drops the updater's copy, so
    // that no timed install can follow this one.
    const Updater::InstallAction install = m_updater->pendingInstall();
    Log::shared().write(Log::Level::notice, Log::Category::app, QStringLiteral("updater.install_now"));
    m_updater->finishPending();
    install();
}
