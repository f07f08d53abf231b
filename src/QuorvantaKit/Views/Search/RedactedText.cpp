/*
 * Draws a bar for each wrapped line of a text, at an opacity that a looping animation moves up and
 * down. Measuring and painting share one wrapping helper, layOut: the size methods use the height
 * it returns, and painting draws from the lines it hands over. The animation asks for the
 * repaints, and updatePulse decides whether it runs.
 */
#include "Views/Search/RedactedText.h"

#include "Presentation/Theme.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal lowOpacity = 0.35;
constexpr qreal highOpacity = 0.8;
constexpr int phaseMs = 800;
constexpr qreal extraLineSpacing = 2.5;

QFont redactedTextFont() { return Theme::font(13); }

// The lines of the text wrapped at `width`: their left, top and natural width.
template <typename F>
qreal layOut(const QString &text, qreal width, F &&each)
{
    // The layout lasts only for this call, so `each` must use a line at once and not keep it.
    QTextLayout layout(text, redactedTextFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        each(line);
        y += line.height() + extraLineSpacing;
    }
    layout.endLayout();
    return y > 0 ? y - extraLineSpacing : 0;
}

} // namespace

RedactedText::RedactedText(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text), m_pulse(new QVariantAnimation(this))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Read aloud as what it is, not as grey bars.
    setAccessibleName(text);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(2 * phaseMs);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &RedactedText::updatePulse);
}

qreal RedactedText::opacity() const
{
    if (!isPulsing())
        return highOpacity;
    // Up in one phase, down in the next, each eased in and out.
    static const QEasingCurve ease(QEasingCurve::InOutSine);
    const qreal t = m_pulse->currentValue().toReal();
    // At t = 0.25 and t = 0.75 the half is 0.5, an opacity of 0.575; at t = 0.5 it is 1, the peak.
    // It is 0 at both ends, so the loop restarts without a jump.
    const qreal half = t < 0.5 ? ease.valueForProgress(t * 2) : 1 - ease.valueForProgress((t - 0.5) * 2);
    return lowOpacity + (highOpacity - lowOpacity) * half;
}

bool RedactedText::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

int RedactedText::heightForWidth(int width) const
{
    // A width under 40 is measured as 40, which keeps a widget with little or no width from asking
    // for a huge height.
    return int(std::ceil(layOut(m_text, std::max(width, 40), [](const QTextLine &) {})));
}

QSize RedactedText::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QSize RedactedText::minimumSizeHint() const
{
    // The bars wrap to any width.
    return {60, heightForWidth(width() > 0 ? width() : 320)};
}

void RedactedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::shared().color(Theme::Color::label, 0.16));
    layOut(m_text, width(), [&](const QTextLine &line) {
        // A bar a little shorter than the line, as tall as the letters.
        const qreal barHeight = std::round(line.ascent() * 0.9);
        // With an ascent of 12 the bar is 11 tall and runs from 2 to 13 below the line's top, one
        // pixel past the baseline.
        const QRectF bar(line.x(), line.y() + line.ascent() - barHeight + 1, line.naturalTextWidth(), barHeight);
        painter.drawRoundedRect(bar, 3, 3);
    });
}

void RedactedText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updatePulse();
}

void RedactedText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updatePulse();
}

void RedactedText::updatePulse()
{
    // The pulse runs only while it is seen and motion is welcome.
    const bool run = isVisible() && !Theme::shared().reduceMotion();
    if (run && !isPulsing())
        m_pulse->start();
    else if (!run && isPulsing())
        m_pulse->stop();
    // A stopped animation sends no more changes, so the resting opacity needs this repaint to
    // show.
    update();
}
