/*
 * Paints a round button in layers: hover circle, focus ring, then the label through the virtual
 * paintLabel(), which a subclass can replace while keeping the rest. The same diameter, m_size,
 * sets the size hint, the painted circle and the hit test, so the three stay in step.
 */
#include "Views/Shared/IconButton.h"

#include "Presentation/ButtonStyle.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/PlainToolTip.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

IconButton::IconButton(const QString &systemName, const QString &help, qreal size, std::function<void()> action,
                       QWidget *parent)
    : HoverButton(parent), m_systemName(systemName), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setHelp(help);
    // An empty std::function would throw when called, so without an action nothing is connected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void IconButton::setSystemName(const QString &name)
{
    if (name == m_systemName)
        return;
    m_systemName = name;
    update();
}

void IconButton::setHelp(const QString &help)
{
    m_help = help;
    // The help may name outside text (a place, a person).
    setToolTip(PlainToolTip::from(help));
    setAccessibleName(help);
}

QSize IconButton::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void IconButton::paintLabel(QPainter &painter, const QRectF &box)
{
    Glyph::paint(painter, m_systemName, box, ButtonStyle::iconGlyphSize(m_size),
                 Theme::shared().color(Theme::Color::secondaryLabel));
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    QRectF circle(0, 0, m_size, m_size);
    circle.moveCenter(QRectF(rect()).center());
    const qreal hover = ButtonStyle::iconHoverOpacity(isHighlighted());
    if (hover > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::Color::label, hover));
        painter.drawEllipse(circle);
    }
    QPainterPath ring;
    // The ring's pen is 1.5 wide and centred on its path; the inset of 0.75 keeps the whole stroke
    // inside the circle.
    ring.addEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    paintFocusRing(painter, ring);
    // Set after the circle and the ring, so only the label of a disabled button is dimmed.
    if (!isEnabled())
        painter.setOpacity(0.4);
    paintLabel(painter, circle);
}

bool IconButton::hitButton(const QPoint &pos) const
{
    const QPointF centre = QRectF(rect()).center();
    // Measures from the pixel's middle: at size 28 the centre is (14, 14), so pixel (0, 14) lies
    // about 13.5 away and hits, while the corner (0, 0) lies about 19 away and misses.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
    return std::hypot(d.x(), d.y()) <= m_size / 2;
}
