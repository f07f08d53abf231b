/*
 * Draws a faint ring with a 100-degree arc that turns over it once every 900 ms. A looping
 * animation supplies the angle and asks for a repaint at each step. Showing, hiding and a change
 * of the reduced-motion setting all lead to updateSpin, which alone starts and stops that
 * animation.
 */
#include "Views/Search/ActivityIndicator.h"

#include "Presentation/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

ActivityIndicator::ActivityIndicator(qreal side, QWidget *parent)
    : QWidget(parent), m_side(side), m_spin(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &ActivityIndicator::updateSpin);
}

bool ActivityIndicator::isSpinning() const
{
    return m_spin->state() == QAbstractAnimation::Running;
}

QSize ActivityIndicator::sizeHint() const
{
    const int side = int(std::ceil(m_side));
    return {side, side};
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A side of 16 gives a stroke of 2; a side of 8 would give 1, so 1.5 is used. The stroke is
    // centred on the outline, so the inset keeps its outer half inside the widget.
    const qreal pen = std::max<qreal>(1.5, m_side / 8);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(theme.color(Theme::Color::label, 0.12), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(theme.color(Theme::Color::secondaryLabel), pen, Qt::SolidLine, Qt::RoundCap));
    const qreal angle = isSpinning() ? m_spin->currentValue().toReal() : 0;
    // Arc angles are sixteenths of a degree, counter-clockwise from three o'clock. 90 is the top,
    // and subtracting the angle turns the arc clockwise.
    painter.drawArc(box, int((90 - angle) * 16), int(-100 * 16));
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSpin();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateSpin();
}

void ActivityIndicator::updateSpin()
{
    const bool run = isVisible() && !Theme::shared().reduceMotion();
    if (run && !isSpinning())
        m_spin->start();
    else if (!run && isSpinning())
        m_spin->stop();
    update();
}
