/*
 * Runs an endless animation that moves m_phase from 0 to 1, and paints either shape from that one
 * value. Showing, hiding and a change of the reduced-motion setting all lead to follow(), the one
 * place that starts or stops the animation. Changing the shape alters only the duration and the
 * painting.
 */
#include "Views/Shared/MiniSpinner.h"

#include "Presentation/Motion.h"
#include "Presentation/Theme.h"

#include <algorithm>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int spokes = 12;

int turnDuration(MiniSpinner::Shape shape)
{
    return shape == MiniSpinner::Shape::arc ? 900 : 1000;
}
} // namespace

MiniSpinner::MiniSpinner(qreal side, QWidget *parent) : MiniSpinner(side, Shape::spokes, {}, parent) {}

MiniSpinner::MiniSpinner(qreal side, Shape shape, const QString &accessibleName, QWidget *parent)
    : QWidget(parent), m_side(side), m_shape(shape), m_turn(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleName.isEmpty() ? tr("Loading") : accessibleName);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    m_turn->setDuration(turnDuration(m_shape));
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // With 12 spokes, phases 0.50 and 0.57 both fall on step 6, so no repaint is needed
        // between them; 0.59 reaches step 7. The phase is stored either way, as the next
        // comparison starts from it. The arc moves smoothly and repaints on each change.
        const qreal phase = value.toReal();
        // The spokes move a whole spoke at a time: repaint only when that changes.
        if (m_shape == Shape::spokes && int(phase * spokes) == int(m_phase * spokes)) {
            m_phase = phase;
            return;
        }
        m_phase = phase;
        update();
    });
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &MiniSpinner::follow);
}

void MiniSpinner::setShape(Shape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    m_turn->setDuration(turnDuration(shape));
    update();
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
    // Qt has already updated the visible state when the show and hide events arrive, so one test
    // serves every caller, and calling this again without a change does nothing.
    if (isVisible() && Motion::animates()) {
        if (!isSpinning())
            m_turn->start();
    } else if (isSpinning()) {
        // At rest the spinner shows its first frame.
        m_turn->stop();
        // Stopping leaves the last phase in place, so it is reset by hand.
        m_phase = 0;
        update();
    }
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
    if (m_shape == Shape::arc)
        paintArc(painter);
    else
        paintSpokes(painter);
}

void MiniSpinner::paintSpokes(QPainter &painter) const
{
    const QRectF box = QRectF(rect());
    const qreal side = std::min({m_side, box.width(), box.height()});
    // The modulo folds phase 1.0, which would give step 12, back to spoke 0.
    const int step = int(m_phase * spokes) % spokes;
    painter.translate(box.center());
    const QColor color = Theme::shared().color(Theme::Color::secondaryLabel);
    QPen pen(color, std::max<qreal>(1.2, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The spoke of the current step is darkest; the ones behind it fade.
        const int age = (step - i + spokes) % spokes;
        QColor shade = color;
        // At step 2, spoke 1 has age 1 and keeps about 0.94 of the alpha, while spoke 3, next in
        // turn, has age 11 and keeps about 0.31.
        shade.setAlphaF(float(color.alphaF() * (1.0 - 0.75 * age / spokes)));
        pen.setColor(shade);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / spokes);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

void MiniSpinner::paintArc(QPainter &painter) const
{
    const qreal stroke = std::max<qreal>(1.5, m_side / 8);
    // The pen reaches half its width beyond the path, so the inset of a full stroke keeps the ring
    // within the widget.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    const Theme &theme = Theme::shared();
    const qreal angle = 360.0 * m_phase;
    painter.setPen(QPen(theme.color(Theme::Color::secondaryLabel, 0.25), stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(theme.color(Theme::Color::secondaryLabel), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Phase 0
    // starts at the top, phase 0.25 at three o'clock, and the negative span draws 100 degrees
    // clockwise from there.
    painter.drawArc(box, int((90 - angle) * 16), -100 * 16);
}
