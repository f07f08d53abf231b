/*
 * Draws a faint ring with a stronger arc on it, which an endless animation turns once every 900
 * ms. Showing, hiding and a change of the reduced-motion setting all lead to one method that
 * decides whether the animation runs; each of its steps stores an angle and asks for a repaint.
 */
#include "Views/Share/ShareSpinner.h"

#include "Presentation/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

ShareSpinner::ShareSpinner(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
    setAccessibleName(tr("In progress"));
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &ShareSpinner::follow);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

bool ShareSpinner::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void ShareSpinner::follow()
{
    if (isVisible() && !Theme::shared().reduceMotion()) {
        if (!isTurning())
            m_turn->start();
    } else {
        // The angle goes back to 0 so that a still spinner rests in the same position each time.
        m_turn->stop();
        m_angle = 0;
        update();
    }
}

void ShareSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
}

void ShareSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    follow();
}

void ShareSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the side, but at least 1.5: a side of 16 gives 2, a side of 8 gives 1.5.
    const qreal pen = std::max(1.5, m_side / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(Theme::shared().color(Theme::Color::label, 0.12), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(Theme::shared().color(Theme::Color::secondaryLabel), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. At angle 0 the arc
    // starts at the top (90 * 16 = 1440) and covers 100 degrees clockwise.
    painter.drawArc(box, int((90 - m_angle) * 16), -100 * 16);
}
