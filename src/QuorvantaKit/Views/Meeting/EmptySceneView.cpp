/*
 * Paints a scene's one or two symbols and moves them between two poses with a looping animation,
 * while a second, short animation scales the main symbol. Both animations just store a number and
 * ask for a repaint; painting turns the numbers into geometry, so the view can be drawn at any
 * moment, moving or not. Showing, hiding and a change of the reduced-motion setting all lead to
 * updateMotion, which starts the loop or puts everything back at rest.
 */
#include "Views/Meeting/EmptySceneView.h"

#include "Views/Shared/Glyph.h"
#include "Views/Shared/SymbolIcons.h"

#include <QPainter>
#include <QVariantAnimation>

EmptySceneView::EmptySceneView(EmptyScene scene, int bounce, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_bounce(bounce), m_motion(new QVariantAnimation(this)),
      m_bounceAnimation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_scene.quip);
    // One step of 1.6 s each way, eased in and out, for as long as it is shown.
    m_motion->setStartValue(0.0);
    m_motion->setKeyValueAt(0.5, 1.0);
    m_motion->setEndValue(0.0);
    m_motion->setDuration(3200);
    m_motion->setLoopCount(-1);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        // The value itself rises and falls linearly. The curve is applied here so that each way is
        // eased by itself; set on the animation, it would span the whole 3.2 s loop. At 400 ms the
        // value is 0.25 and the phase about 0.15; at 800 ms both are 0.5.
        m_phase = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t);
        update();
    });
    m_bounceAnimation->setDuration(450);
    m_bounceAnimation->setStartValue(1.0);
    m_bounceAnimation->setKeyValueAt(0.35, 1.18);
    m_bounceAnimation->setKeyValueAt(0.7, 0.95);
    m_bounceAnimation->setEndValue(1.0);
    connect(m_bounceAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_bounceScale = value.toReal();
        update();
    });
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, [this] { updateMotion(); });
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

EmptySceneView::~EmptySceneView() = default;

void EmptySceneView::setBounce(int bounce)
{
    // The number has no meaning beyond being different from the last one, so the value given to
    // the constructor plays no bounce.
    if (bounce == m_bounce)
        return;
    // Kept even when nothing plays: a bounce asked for while hidden is not made up for at the next
    // show.
    m_bounce = bounce;
    if (isVisible() && !Theme::shared().reduceMotion()) {
        // Starting a running animation does nothing, so it is stopped first to bounce again from
        // the beginning.
        m_bounceAnimation->stop();
        m_bounceAnimation->start();
    }
}

bool EmptySceneView::isAnimating() const
{
    return m_motion->state() == QAbstractAnimation::Running;
}

void EmptySceneView::updateMotion()
{
    const bool run = isVisible() && !Theme::shared().reduceMotion();
    if (run && !isAnimating()) {
        m_motion->start();
    } else if (!run) {
        m_motion->stop();
        m_bounceAnimation->stop();
        // Stopping leaves the last values in place, so both are reset by hand to bring the layers
        // back to their first pose and plain size.
        m_phase = 0;
        m_bounceScale = 1;
        update();
    }
}

void EmptySceneView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateMotion();
}

void EmptySceneView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateMotion();
}

void EmptySceneView::paintLayer(QPainter &painter, const EmptyScene::Layer &layer, qreal extraScale)
{
    const EmptyScene::Pose from = EmptyScene::pose(layer.motion, false);
    const EmptyScene::Pose to = EmptyScene::pose(layer.motion, true);
    const qreal t = m_phase;
    const QPointF offset = from.offset + (to.offset - from.offset) * t;
    const qreal degrees = from.degrees + (to.degrees - from.degrees) * t;
    const qreal scale = (from.scale + (to.scale - from.scale) * t) * extraScale;
    const qreal opacity = from.opacity + (to.opacity - from.opacity) * t;

    const qreal side = Glyph::symbolSide(layer.size);
    // QRectF gives the true middle, (48, 36) in a 96 × 72 view, where QRect's integer centre would
    // be (47, 35).
    const QPointF centre = QRectF(rect()).center() + layer.offset + offset;
    QRectF square(0, 0, side, side);
    square.moveCenter(centre);
    // The pivot includes the layer's current offset, so a rocking symbol turns about its own foot
    // or middle even while it glides.
    const QPointF pivot = from.aboutBottom ? QPointF(centre.x(), square.bottom()) : centre;

    painter.save();
    painter.setOpacity(opacity);
    painter.translate(pivot);
    painter.rotate(degrees);
    painter.scale(scale, scale);
    painter.translate(-pivot);
    const QColor primary = layer.colors.isEmpty() ? Theme::shared().color(Theme::Color::secondaryLabel)
                                                  : layer.colors.first().resolved();
    const qreal ratio = devicePixelRatioF();
    // Two colours: the drawing's second layer (the moon's stars, the
    // umbrella's pole, the ball's seams) in the second one.
    painter.drawPixmap(square.topLeft(),
                       layer.colors.size() >= 2
                           ? SymbolIcons::palette(layer.symbol, side, primary, layer.colors[1].resolved(), ratio)
                           : SymbolIcons::tinted(layer.symbol, side, primary, ratio));
    painter.restore();
}

void EmptySceneView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The accent is painted first, so the main symbol covers it where they overlap.
    if (m_scene.accent)
        paintLayer(painter, *m_scene.accent, 1.0);
    paintLayer(painter, m_scene.main, m_bounceScale);
}
