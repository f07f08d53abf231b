/*
 * Draws a full-width row button with a count label and a chevron whose angle tells whether a
 * section is open. A click leaves m_open alone; it changes in setOpen, which then animates
 * m_degrees or sets it at once. paintEvent draws from m_degrees, and it and placeLabel both start
 * from the label's size hint, so label and chevron stay side by side.
 */
#include "Views/Popover/EarlierToggle.h"

#include "Presentation/DisclosureHeaderContent.h"
#include "Presentation/Motion.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/DisclosureAccessible.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/SectionLabel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int toggleChevronFrame = 12;
constexpr int toggleSpacing = 4;
constexpr int togglePadding = 4;
} // namespace

EarlierToggle::EarlierToggle(QWidget *parent)
    : HoverButton(parent), m_label(new SectionLabel(tr("Earlier"), 0, this))
{
    DisclosureAccessible::install();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // The label is drawn by its own widget; clicks on it belong to the row.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCount(0);
}

void EarlierToggle::setCount(qint64 count)
{
    m_count = count;
    m_label->setCount(count);
    m_label->resize(m_label->sizeHint());
    setAccessibleName(tr("Earlier") + QStringLiteral(", ") + QString::number(count));
    // More digits can widen the label, so it is placed again, and updateGeometry then tells the
    // parent layout that sizeHint has changed.
    placeLabel();
    updateGeometry();
}

void EarlierToggle::placeLabel()
{
    const QSize label = m_label->sizeHint();
    m_label->setGeometry(togglePadding, (height() - label.height()) / 2, label.width(), label.height());
}

void EarlierToggle::resizeEvent(QResizeEvent *event)
{
    HoverButton::resizeEvent(event);
    placeLabel();
}

void EarlierToggle::keyPressEvent(QKeyEvent *event)
{
    // Return works like Space, as on every row of the popup.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    HoverButton::keyPressEvent(event);
}

void EarlierToggle::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    // Comes after m_open is set, because the expanded property is read from it.
    DisclosureAccessible::announce(this);
    const qreal target = open ? 90 : 0;
    // An unfinished turn is stopped first, or two animations would write m_degrees at once. The
    // QPointer is null when a finished turn has deleted itself.
    if (m_turn)
        m_turn->stop();
    const std::optional<Motion::Curve> curve = Motion::springUnlessReduced();
    if (!curve || !isVisible()) {
        m_degrees = target;
        update();
        return;
    }
    auto *turn = new QVariantAnimation(this);
    // Starts from the angle on screen: closing at 60 degrees turns from 60 to 0 without a jump.
    turn->setStartValue(m_degrees);
    turn->setEndValue(target);
    turn->setDuration(curve->durationMs);
    turn->setEasingCurve(curve->easing);
    connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_degrees = value.toReal();
        update();
    });
    m_turn = turn;
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize EarlierToggle::sizeHint() const
{
    const QSize label = m_label->sizeHint();
    // A 60 by 14 label gives 4 + 60 + 4 + 12 + 4 = 84 in width and 14 + 8 = 22 in height.
    return {togglePadding + label.width() + toggleSpacing + toggleChevronFrame + togglePadding, std::max(label.height(), toggleChevronFrame) + 2 * togglePadding};
}

void EarlierToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    const QRectF row = QRectF(rect());
    painter.setPen(Qt::NoPen);
    if (isHighlighted()) {
        painter.setBrush(theme.color(Theme::Color::label, DisclosureHeaderContent::backgroundOpacity(true)));
        painter.drawRoundedRect(row, 8, 8);
    }
    QPainterPath ring;
    // The inset of 0.75 keeps the ring inside the widget, and 8 - 0.75 = 7.25 keeps its corners
    // parallel to the highlight's.
    ring.addRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 7.25, 7.25);
    paintFocusRing(painter, ring);

    // The label sits at the leading edge, centred in the row; the chevron
    // follows it and turns about its own centre.
    const QSize label = m_label->sizeHint();
    const QRectF chevron(togglePadding + label.width() + toggleSpacing, 0, toggleChevronFrame, row.height());
    // These apply to the drawing in reverse: the chevron's centre moves to the origin, turns there
    // and moves back. Without the two shifts it would swing around the row's top left corner.
    painter.translate(chevron.center());
    painter.rotate(m_degrees);
    painter.translate(-chevron.center());
    Glyph::paint(painter, u"chevron.right"_symbol, chevron, 9, theme.color(Theme::Color::tertiaryLabel));
}
