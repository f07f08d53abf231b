/*
 * Wraps plain text into lines itself and paints them one below the other. lay() does the wrapping
 * and the cutting, and the height, the truncation test and the painting each call it afresh, so
 * they agree for the same width. Nothing is cached: a setter only stores its value and asks for a
 * repaint, plus a new layout pass where the height may change.
 */
#include "Views/Meeting/Prep/LineLimitedText.h"

#include "Presentation/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

LineLimitedText::LineLimitedText(const QString &text, const QFont &font, qreal lineSpacing, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font), m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The text is painted rather than held by a label, so assistive tools get it from here, in
    // full even when the painted text is cut.
    setAccessibleName(text);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void LineLimitedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void LineLimitedText::setMaxLines(std::optional<int> lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    updateGeometry();
    update();
}

void LineLimitedText::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

qreal LineLimitedText::lineHeight() const
{
    return QFontMetricsF(m_font).height() + m_lineSpacing;
}

// Each paragraph gets a layout of its own, because QTextLayout does not break at a newline
// character. A width of 0 or less gives no lines and counts as not truncated.
LineLimitedText::Laid LineLimitedText::lay(qreal width) const
{
    Laid laid;
    if (width <= 0)
        return laid;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            laid.lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            laid.lines.append(QString());
    }
    if (m_maxLines && laid.lines.size() > *m_maxLines) {
        const int keep = qMax(1, *m_maxLines);
        // The last kept line carries the rest, cut with an ellipsis.
        QString last = laid.lines.mid(keep - 1).join(QLatin1Char(' ')).simplified();
        laid.lines = laid.lines.mid(0, keep - 1);
        // The ellipsis is added before the cut, so it shows even when the joined rest is short
        // enough to fit the width.
        laid.lines.append(QFontMetricsF(m_font).elidedText(last + QStringLiteral(" …"), Qt::ElideRight, width));
        laid.truncated = true;
    }
    return laid;
}

bool LineLimitedText::isTruncated() const
{
    return lay(width()).truncated;
}

int LineLimitedText::heightForWidth(int width) const
{
    const qsizetype lines = qMax<qsizetype>(1, lay(width).lines.size());
    // Spacing belongs between lines only, so one is taken off at the end: three lines of height 16
    // with spacing 2 give 3 * 18 - 2 = 52.
    return int(std::ceil(lines * lineHeight() - m_lineSpacing));
}

QSize LineLimitedText::sizeHint() const
{
    // The unwrapped width of the text, with one extra pixel against rounding, but never more than
    // 360; longer text wraps.
    const int width = qMin(360, int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text))) + 1);
    return {width, heightForWidth(width > 0 ? width : 200)};
}

QSize LineLimitedText::minimumSizeHint() const
{
    // The height the text takes at its current width: the layout gives it at least that.
    return {40, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void LineLimitedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color ? *m_color : Theme::shared().color(Theme::Color::label));
    const Laid laid = lay(width());
    const QFontMetricsF metrics(m_font);
    // drawText() places the baseline at the given point, so the first line starts one ascent below
    // the top edge.
    qreal y = metrics.ascent();
    for (const QString &line : laid.lines) {
        painter.drawText(QPointF(0, y), line);
        y += lineHeight();
    }
}
