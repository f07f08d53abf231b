/*
 * Lays out a sentence at the widget's width and paints a rounded bar in place of each word. bars()
 * does that layout for both heightForWidth() and paintEvent(), so the height and the picture come
 * from the same lines. Separately, a looping animation feeds m_opacity, which paintEvent() applies
 * to all the bars. follow() starts or stops that animation when the widget is shown or hidden or
 * the reduced-motion setting changes.
 */
#include "Views/Meeting/Prep/LoadingPlaceholder.h"

#include "Presentation/Motion.h"
#include "Presentation/PrepNoteCardContent.h"
#include "Presentation/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal placeholderLineSpacing = 2.5;

// Both the word layout and the line height arithmetic use this font. They must stay the same font,
// or the bars would no longer match the height worked out for them.
QFont placeholderTextFont()
{
    return Theme::font(13);
}
} // namespace

// The opacity starts at the same resting value follow() returns to, so it is valid before the
// first tick. loadingPhases() must give at least one value in either mode, since its first and
// last entries are read without a check.
LoadingPlaceholder::LoadingPlaceholder(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text), m_opacity(PrepNoteCardContent::loadingPhases(true).constLast()),
      m_pulse(new QVariantAnimation(this))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(tr("Preparing the prep note"));
    const QList<qreal> phases = PrepNoteCardContent::loadingPhases(false);
    // One phase to the other and back, each step eased over 0.8 s.
    m_pulse->setStartValue(phases.constFirst());
    m_pulse->setKeyValueAt(0.5, phases.constLast());
    // Ending on the starting value lets the endless loop restart without a jump in brightness.
    m_pulse->setEndValue(phases.constFirst());
    m_pulse->setDuration(2 * PrepNoteCardContent::loadingStepMs);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &LoadingPlaceholder::follow);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

bool LoadingPlaceholder::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void LoadingPlaceholder::follow()
{
    if (isVisible() && Motion::animates()) {
        if (!isPulsing())
            m_pulse->start();
        return;
    }
    m_pulse->stop();
    // stop() would otherwise leave the bars at whatever opacity the last tick set.
    m_opacity = PrepNoteCardContent::loadingPhases(true).constLast();
    update();
}

void LoadingPlaceholder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
}

void LoadingPlaceholder::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    follow();
}

// Walks the wrapped lines and finds the words in each, advancing y by one line height plus spacing
// per line. The rectangles come out in reading order, which heightForWidth() relies on when it
// compares the first with the last.
QList<QRectF> LoadingPlaceholder::bars(qreal width) const
{
    QList<QRectF> out;
    if (width <= 0)
        return out;
    const QFontMetricsF metrics(placeholderTextFont());
    QTextLayout layout(m_text, placeholderTextFont());
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const QString text = m_text.mid(line.textStart(), line.textLength());
        // One bar per word, as tall as the letters without ascenders and descenders.
        qsizetype start = 0;
        while (start < text.size()) {
            while (start < text.size() && text.at(start).isSpace())
                ++start;
            qsizetype end = start;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            // Trailing spaces leave end equal to start, so they give no bar, and start then
            // reaches the end of the line and stops the loop.
            if (end > start) {
                // cursorToX() takes positions in the whole text, while start and end count from
                // the line's beginning. On a line that begins at 10, a word from 4 to 7 is
                // measured from 14 to 17.
                const qreal x0 = line.cursorToX(int(line.textStart() + start));
                const qreal x1 = line.cursorToX(int(line.textStart() + end));
                const qreal barHeight = metrics.xHeight() + 3;
                out.append(QRectF(x0, y + (metrics.height() - barHeight) / 2, x1 - x0, barHeight));
            }
            start = end;
        }
        y += metrics.height() + placeholderLineSpacing;
    }
    layout.endLayout();
    return out;
}

int LoadingPlaceholder::heightForWidth(int width) const
{
    const QList<QRectF> laid = bars(width);
    const QFontMetricsF metrics(placeholderTextFont());
    // All bars are equally tall, so their tops differ by whole line steps. With a font height of
    // 16 a step is 18.5; a last bar 37 below the first gives 37 / 18.5 + 1 = 3 lines, and a height
    // of 3 * 18.5 - 2.5 = 53. Rounding absorbs floating-point error, and no bars at all count as
    // one line.
    const int lines = laid.isEmpty() ? 1 : int(std::round((laid.constLast().top() - laid.constFirst().top()) / (metrics.height() + placeholderLineSpacing))) + 1;
    return int(std::ceil(lines * (metrics.height() + placeholderLineSpacing) - placeholderLineSpacing));
}

QSize LoadingPlaceholder::sizeHint() const
{
    return {300, heightForWidth(300)};
}

void LoadingPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::shared().color(Theme::Color::label, 0.16));
    for (const QRectF &bar : bars(width()))
        painter.drawRoundedRect(bar, 2, 2);
}
