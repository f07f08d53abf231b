/*
 * Shows a caption made from a start time, the current time and a live flag, with a pulsing dot
 * before it while live. The setters store their values and call refresh, which renews the
 * accessible name, size, animation and picture together. The clock is not read here; the owner has
 * to pass in the current time. updatePulse alone starts and stops the endless animation, and it is
 * run whenever liveness, visibility or the reduced-motion setting may have changed.
 */
#include "Views/Shared/StatusPill.h"

#include "Presentation/StatusPillContent.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
// The ring grows to 6 * 2.2 = 13.2 across, so it needs (13.2 - 6) / 2 = 3.6 of room on each side
// of the dot.
constexpr qreal dotSize = 6;
constexpr qreal ringScale = 2.2;
constexpr qreal statusPillSpacing = 4;
// Room for the grown ring around the dot.
constexpr qreal ringMargin = (dotSize * ringScale - dotSize) / 2;

QFont labelFont()
{
    return Theme::font(11, QFont::DemiBold);
}
} // namespace

StatusPill::StatusPill(const QDateTime &start, const QDateTime &now, bool isLive, QWidget *parent)
    : QWidget(parent), m_start(start), m_now(now), m_isLive(isLive), m_pulse(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1600);
    m_pulse->setEasingCurve(QEasingCurve::OutQuad);
    // A loop count of -1 repeats without end, so the animation has to be stopped explicitly.
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &StatusPill::updatePulse);
    // The widget isn't visible yet, so this can't start the ring; showEvent does.
    refresh();
}

StatusPill::~StatusPill() = default;

void StatusPill::setNow(const QDateTime &now)
{
    m_now = now;
    refresh();
}

void StatusPill::setLive(bool isLive)
{
    m_isLive = isLive;
    refresh();
}

void StatusPill::setTimes(const QDateTime &start, const QDateTime &now, bool isLive)
{
    // Unchanged values return early, which spares the layout a needless pass.
    if (start == m_start && now == m_now && isLive == m_isLive)
        return;
    m_start = start;
    m_now = now;
    m_isLive = isLive;
    refresh();
}

QString StatusPill::text() const
{
    return StatusPillContent::label(m_start, m_now, m_isLive);
}

bool StatusPill::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

QSize StatusPill::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    qreal width = metrics.horizontalAdvance(text());
    qreal height = metrics.height();
    if (m_isLive) {
        // While live, the text moves right by 3.6 * 2 + 6 + 4 = 17.2, the same offset paintEvent
        // uses, and the height is at least the full ring.
        width += ringMargin * 2 + dotSize + statusPillSpacing;
        height = std::max(height, dotSize * ringScale);
    }
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_isLive ? Tone::live() : Theme::shared().color(Theme::Color::accent);
    qreal x = 0;
    if (m_isLive) {
        const QPointF centre(ringMargin + dotSize / 2, height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(centre, dotSize / 2, dotSize / 2);
        // The ring grows from the dot's size and fades out; at rest it lies on the dot.
        const qreal t = isPulsing() ? m_pulse->currentValue().toReal() : 0.0;
        // At t = 0 the radius is 3 and the opacity 0.5; halfway they are 3 * (1 + 1.2 * 0.5) = 4.8
        // and 0.25; at t = 1 they are 6.6 and 0.
        const qreal radius = dotSize / 2 * (1 + (ringScale - 1) * t);
        QColor ring = colour;
        ring.setAlphaF(float(0.5 * (1 - t)));
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 1 straddles its path, so the path is drawn half a pixel inside to keep
        // the outer edge at the radius.
        painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
        x = ringMargin * 2 + dotSize + statusPillSpacing;
    }
    painter.setFont(labelFont());
    painter.setPen(colour);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void StatusPill::showEvent(QShowEvent *event)
{
    // Qt has already changed isVisible when the show and hide events arrive, so updatePulse sees
    // the new state.
    QWidget::showEvent(event);
    updatePulse();
}

void StatusPill::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updatePulse();
}

void StatusPill::changeEvent(QEvent *event)
{
    // The text is made afresh on each call, but the accessible name and the layout's size still
    // hold the old language.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void StatusPill::refresh()
{
    setAccessibleName(text());
    updateGeometry();
    updatePulse();
    update();
}

void StatusPill::updatePulse()
{
    // The ring moves only while the dot is seen and motion is welcome.
    const bool run = m_isLive && isVisible() && !Theme::shared().reduceMotion();
    // A running ring is left alone, so a clock update doesn't disturb it in mid-cycle.
    if (run && !isPulsing())
        m_pulse->start();
    else if (!run && isPulsing())
        m_pulse->stop();
    // Needed after a stop, as no more values arrive to trigger a repaint and the ring has to
    // return to rest.
    update();
}
