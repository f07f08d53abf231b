/*
 * Draws a faint ring with a stronger arc on it, turned by an endless animation. Showing, hiding
 * and the reduced-motion setting all lead to updateTurning(), which alone starts and stops the
 * animation; each animation step then only asks for a repaint, and paintEvent() reads the current
 * angle.
 */
#include "Views/Settings/BusyIndicator.h"

#include "Presentation/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

BusyIndicator::BusyIndicator(const QString &accessibleName, QWidget *parent)
    : QWidget(parent), m_turn(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleName);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    // One turn takes 900 ms, or 0.4 degrees per millisecond; 360 meets 0 at the same place, so the
    // endless loop shows no jump.
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &BusyIndicator::updateTurning);
}

bool BusyIndicator::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTurning();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTurning();
}

void BusyIndicator::updateTurning()
{
    const bool turn = isVisible() && !Theme::shared().reduceMotion();
    if (turn && !isTurning())
        m_turn->start();
    else if (!turn && isTurning())
        m_turn->stop();
    // Needed when the animation stops, as no further step would repaint the arc at its resting
    // angle.
    update();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 2;
    // A 16 by 16 widget leaves a 12 by 12 ring, so the pen's width is not cut off at the edges.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    const Theme &theme = Theme::shared();
    painter.setPen(QPen(theme.color(Theme::Color::secondaryLabel, 0.25), pen));
    painter.drawEllipse(box);
    const qreal angle = isTurning() ? m_turn->currentValue().toReal() : 0;
    painter.setPen(QPen(theme.color(Theme::Color::secondaryLabel), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Angle 0 starts
    // at 90, the top, and angle 90 starts at 0, the right, so the arc turns clockwise; the
    // negative span draws 100 degrees clockwise from there.
    painter.drawArc(box, int((90 - angle) * 16), -100 * 16);
}
