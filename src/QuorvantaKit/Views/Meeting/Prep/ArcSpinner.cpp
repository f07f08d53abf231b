/*
 * Draws a faint ring with a brighter arc turning on it. Showing, hiding and a change of the
 * reduced-motion setting all lead to follow(), which alone starts and stops the animation. Each
 * tick stores its angle in m_angle and asks for a repaint, and paintEvent() turns that angle into
 * the arc's position.
 */
#include "Views/Meeting/Prep/ArcSpinner.h"

#include "Presentation/Motion.h"
#include "Presentation/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

ArcSpinner::ArcSpinner(qreal side, QWidget *parent) : QWidget(parent), m_side(side), m_turn(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Loading"));
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    // -1 loops until stop(). The wrap from 360 back to 0 does not show, as both angles draw the
    // same arc.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &ArcSpinner::follow);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

bool ArcSpinner::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

QSize ArcSpinner::sizeHint() const
{
    const int side = int(std::ceil(m_side));
    return {side, side};
}

void ArcSpinner::follow()
{
    if (isVisible() && Motion::animates()) {
        if (!isTurning())
            m_turn->start();
    } else {
        m_turn->stop();
        // stop() leaves the last tick's angle behind, so the reset brings the still arc back to
        // the top.
        m_angle = 0;
        update();
    }
}

void ArcSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
}

void ArcSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    follow();
}

void ArcSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax<qreal>(1.5, m_side / 7);
    // The pen is centred on the outline, so an inset of a full stroke keeps its outer half inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    const Theme &theme = Theme::shared();
    painter.setPen(QPen(theme.color(Theme::Color::secondaryLabel, 0.25), stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(theme.color(Theme::Color::secondaryLabel), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. Angle 0 starts at 90
    // * 16 = 1440, the top; angle 90 starts at 0, the right. The negative span runs 100 degrees
    // clockwise.
    painter.drawArc(box, int((90 - m_angle) * 16), -100 * 16);
}
