/*
 * Shows the "To:" row as either a chip or a line edit, whichever the RecipientFieldState's face
 * calls for. Typing, chip clicks and filtered key presses go into that state; its changed signal
 * comes back to sync(), which updates the children and ends in placeList(). The list is built on
 * the overlay host instead of the row, so this class positions, hides and deletes it by hand in
 * the host's coordinates. The search text itself lives in the share model, and the input is
 * written to when the model's query differs from it.
 */
#include "Views/Share/SlackRecipientField.h"

#include "Presentation/RecipientFieldState.h"
#include "Presentation/Theme.h"
#include "Services/Slack/SlackShareModel.h"
#include "Views/Share/RecipientChip.h"
#include "Views/Share/RecipientList.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace {
// Gives none for a key the field has no use for, which leaves that key to the line edit's normal
// handling.
std::optional<RecipientFieldState::Key> fieldKey(const QKeyEvent *event)
{
    // Shift and the keypad flag are not in this mask: Shift+Return and the keypad's Enter still
    // count as Return, while Ctrl+Return gives none.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (event->key()) {
    case Qt::Key_Up:
        return RecipientFieldState::Key::up;
    case Qt::Key_Down:
        return RecipientFieldState::Key::down;
    case Qt::Key_Escape:
        return RecipientFieldState::Key::escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return RecipientFieldState::Key::returnKey;
    default:
        return std::nullopt;
    }
}
} // namespace

// m_state is built from *m_share, so m_share must stay declared before it in the class; the
// parameter has already been moved from by then. Without a host the field hosts its own list.
SlackRecipientField::SlackRecipientField(std::shared_ptr<SlackShareModel> share, ShareAvatars *avatars,
                                         QWidget *overlayHost, QWidget *parent)
    : QWidget(parent),
      m_share(std::move(share)),
      m_state(std::make_unique<RecipientFieldState>(*m_share)),
      m_overlayHost(overlayHost ? overlayHost : this)
{
    setFixedHeight(rowHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, 0, padding, 1);
    row->setSpacing(labelSpacing);

    m_label = new QLabel(tr("To:"), this);
    m_label->setFont(Theme::font(13));
    row->addWidget(m_label, 0, Qt::AlignVCenter);

    m_chip = new RecipientChip(avatars, this);
    connect(m_chip, &QAbstractButton::clicked, m_state.get(), &RecipientFieldState::startSearch);
    row->addWidget(m_chip, 0, Qt::AlignVCenter);

    m_input = new QLineEdit(this);
    m_input->setFrame(false);
    m_input->setFont(Theme::font(13));
    m_input->setPlaceholderText(tr("Search for a channel or yourself"));
    m_input->setAccessibleName(tr("To:"));
    m_input->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText(), so text copied in from the
    // model's query does not come back as an edit.
    connect(m_input, &QLineEdit::textEdited, m_state.get(), &RecipientFieldState::edit);
    row->addWidget(m_input, 1, Qt::AlignVCenter);
    row->addStretch(0);

    m_list = new RecipientList(*m_state, avatars, m_overlayHost);
    m_list->hide();
    // The list's height follows the room the host leaves below the field.
    if (m_overlayHost != this)
        m_overlayHost->installEventFilter(this);

    // The comparison matters while the user types: setText() moves the cursor to the end and
    // clears the undo history, even for equal text.
    connect(m_share.get(), &SlackShareModel::queryChanged, this, [this] {
        if (m_input->text() != m_share->query())
            m_input->setText(m_share->query());
    });
    connect(m_state.get(), &RecipientFieldState::changed, this, &SlackRecipientField::sync);
    connect(m_state.get(), &RecipientFieldState::highlightMoved, this, [this](int index) {
        if (m_list && m_list->isVisible())
            m_list->reveal(index);
    });
    connect(m_state.get(), &RecipientFieldState::openChanged, this, &SlackRecipientField::openChanged);
    // The focus request waits for the next turn of the event loop, when the
    // input has taken the chip's place.
    connect(m_state.get(), &RecipientFieldState::focusRequested, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (m_input->isVisible())
                m_input->setFocus(Qt::OtherFocusReason);
        });
    });
    // sync() renews the palettes of the children; update() repaints the divider that paintEvent()
    // draws in a theme colour.
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        sync();
        update();
    });
    sync();
}

SlackRecipientField::~SlackRecipientField()
{
    // The list holds on to *m_state, so it goes here, before the members are destroyed. If it has
    // already been deleted, the QPointer is null and this does nothing.
    delete m_list.data();
}

bool SlackRecipientField::isOpen() const
{
    return m_state->isOpen();
}

QSize SlackRecipientField::sizeHint() const
{
    return {QWidget::sizeHint().width(), rowHeight};
}

void SlackRecipientField::sync()
{
    // Relies on the state reporting the chip face only while a destination is selected, since
    // selected() is dereferenced.
    const bool chip = m_state->face() == RecipientFieldState::Face::chip;
    if (chip)
        m_chip->setDestination(*m_share->selected());
    // Read before the visibility changes, because hiding a focused widget takes its focus away.
    // The chip then receives it, and the keyboard stays in this row.
    const bool inputHadFocus = m_input->hasFocus();
    m_chip->setVisible(chip);
    m_input->setVisible(!chip);
    if (chip && inputHadFocus)
        m_chip->setFocus(Qt::OtherFocusReason);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Theme::shared().color(Theme::Color::secondaryLabel));
    m_label->setPalette(palette);
    QPalette inputPalette = m_input->palette();
    inputPalette.setColor(QPalette::Text, Theme::shared().color(Theme::Color::label));
    inputPalette.setColor(QPalette::Base, Qt::transparent);
    inputPalette.setColor(QPalette::PlaceholderText, Theme::shared().color(Theme::Color::tertiaryLabel));
    m_input->setPalette(inputPalette);
    placeList();
}

// Safe to repeat: it works out place and visibility afresh from the state and the current
// geometry, so the event handlers simply call it again.
void SlackRecipientField::placeList()
{
    if (!m_list)
        return;
    const bool shown = isVisible() && m_state->showsList();
    if (shown) {
        // mapTo() needs the host to be this widget or one of its ancestors. In a host 400 pixels
        // high with the corner at y 90, the list is given 310 pixels less its shadow margin.
        const QPoint corner = mapTo(m_overlayHost, QPoint(RecipientFieldState::listX, RecipientFieldState::listY));
        // The list floats over the rows below the field, inside the window:
        // the form keeps no empty room for it.
        m_list->place(corner, m_overlayHost->height() - corner.y() - RecipientList::shadowMargin);
        // Raised on each placement, as a sibling created or raised later would otherwise cover the
        // list.
        m_list->raise();
        m_list->refresh();
    }
    m_list->setVisible(shown);
}

bool SlackRecipientField::eventFilter(QObject *watched, QEvent *event)
{
    // The host is only observed: returning false lets its resize go on as usual.
    if (watched == m_overlayHost && watched != this) {
        if (event->type() == QEvent::Resize)
            placeList();
        return false;
    }
    if (watched != m_input)
        return QWidget::eventFilter(watched, event);
    // Qt sends ShortcutOverride ahead of the KeyPress. Accepting the first keeps a shortcut from
    // firing and makes the key arrive as a KeyPress, which the state then handles; its answer
    // decides whether the line edit sees the key too.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const auto key = fieldKey(keyEvent);
        if (!key)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Keys the field takes are kept from the window's shortcuts: the
            // arrows and Escape always, and Return while the list is open
            // (closed, Return belongs to "Send" when it can send).
            const bool take = *key != RecipientFieldState::Key::returnKey || m_state->isOpen();
            if (take)
                event->accept();
            return take;
        }
        return m_state->key(*key);
    }
    return false;
}

// isVisible() is already true here, so this sync() can bring up the list, which the one in the
// constructor could not.
void SlackRecipientField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_state->appeared();
    sync();
}

// A list in another host does not disappear with this row, so it is hidden explicitly. The state
// is left as it was.
void SlackRecipientField::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_list)
        m_list->hide();
}

void SlackRecipientField::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeList();
}

void SlackRecipientField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeList();
}

void SlackRecipientField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the pixel row that the layout's bottom margin of 1 keeps free: y 39 at the fixed
    // height of 40.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::shared().color(Theme::Color::label, 0.1));
}
