/*
 * Turns a looping one-second animation into a step from 0 to 11 and paints the spokes shaded by
 * how far they lie behind that step. Showing, hiding and the reduced-motion setting all lead to
 * follow(), which starts or stops the animation; painting reads just the last step.
 */
#include "Views/Popover/MiniSpinner.h"

#include "Presentation/Theme.h"

#include <algorithm>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int spokes = 12;
} // namespace

MiniSpinner::MiniSpinner(qreal side, QWidget *parent) : QWidget(parent), m_side(side), m_turn(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Loading"));
    m_turn->setStartValue(0);
    m_turn->setEndValue(spokes);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The end value 12 wraps to step 0. Ticks that stay within a step ask for no repaint, so a
        // turn costs about twelve.
        const int step = value.toInt() % spokes;
        if (step != m_step) {
            m_step = step;
            update();
        }
    });
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &MiniSpinner::follow);
}

bool MiniSpinner::isSpinning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

QSize MiniSpinner::sizeHint() const
{
    const int side = int(std::ceil(m_side));
    return {side, side};
}

void MiniSpinner::follow()
{
    const bool run = isVisible() && !Theme::shared().reduceMotion();
    if (run && !isSpinning())
        m_turn->start();
    else if (!run && isSpinning())
        m_turn->stop();
}

void MiniSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
}

void MiniSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    follow();
}

void MiniSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const qreal side = std::min({m_side, box.width(), box.height()});
    painter.translate(box.center());
    const QColor color = Theme::shared().color(Theme::Color::secondaryLabel);
    // At side 12 the pen is 1.2 wide and a spoke runs from radius 3 to 5.4; the round cap adds 0.6
    // and so ends at the edge, 6.
    QPen pen(color, std::max<qreal>(1.2, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The spoke of the current step is darkest; the ones behind it fade.
        const int age = (m_step - i + spokes) % spokes;
        // At step 2, spoke 1 has age 1 and spoke 3 has age 11, since adding 12 keeps the remainder
        // from going negative. Age 11 keeps about 31% of the colour's alpha.
        QColor shade = color;
        shade.setAlphaF(float(color.alphaF() * (1.0 - 0.75 * age / spokes)));
        pen.setColor(shade);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / spokes);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
