#include "Views/Shared/ClampedText.h"

#include <algorithm>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ClampedText::ClampedText(const QString &text, const QFont &font, Theme::Color color, int maxLines, qreal extraLeading,
                         QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color), m_maxLines(std::max(0, maxLines)),
      m_extraLeading(extraLeading)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ClampedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedText::setMaxLines(int lines)
{
    lines = std::max(0, lines);
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    updateGeometry();
    update();
}

void ClampedText::setColor(Theme::Color color)
{
    m_color = color;
    update();
}

qreal ClampedText::lineHeight() const
{
    return QFontMetricsF(m_font).lineSpacing() + m_extraLeading;
}

ClampedText::Laid ClampedText::lay(qreal width) const
{
    Laid laid;
    if (m_text.isEmpty() || width <= 0)
        return laid;
    // Each paragraph wraps on its own; an empty one keeps its blank line.
    for (const QString &paragraph : m_text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = laid.lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            laid.lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // An empty paragraph gets one blank line, whether or not the layout made one for it.
        if (laid.lines.size() == before)
            laid.lines.append(QString());
    }
    if (m_maxLines > 0 && laid.lines.size() > m_maxLines) {
        // The last kept line carries the rest of the text, cut with an ellipsis.
        const QString rest = laid.lines.mid(m_maxLines - 1).join(QLatin1Char(' ')).simplified();
        laid.lines.resize(m_maxLines - 1);
        laid.lines.append(QFontMetricsF(m_font).elidedText(rest + QStringLiteral(" …"), Qt::ElideRight, width));
        laid.truncated = true;
    }
    return laid;
}

QStringList ClampedText::shownLines() const
{
    return lay(width()).lines;
}

bool ClampedText::isTruncated() const
{
    return lay(width()).truncated;
}

int ClampedText::heightForWidth(int width) const
{
    const auto count = std::max<qsizetype>(1, lay(width).lines.size());
    return int(std::ceil(count * lineHeight() - m_extraLeading));
}

QSize ClampedText::sizeHint() const
{
    // Measured by the same layout that draws the text: the font metrics' advance
    // can fall short of it by a fraction, and the last word would then wrap.
    qreal natural = 0;
    for (const QString &paragraph : m_text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, m_font);
        layout.beginLayout();
        if (QTextLine line = layout.createLine(); line.isValid()) {
            line.setLineWidth(1e6);
            natural = std::max(natural, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    const int width = int(std::ceil(std::min<qreal>(natural, 320)));
    return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const
{
    return {int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(QStringLiteral("M…")))),
            int(std::ceil(QFontMetricsF(m_font).height()))};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(Theme::shared().color(m_color));
    const QFontMetricsF metrics(m_font);
    qreal y = metrics.ascent();
    for (const QString &line : lay(width()).lines) {
        painter.drawText(QPointF(0, y), line);
        y += lineHeight();
    }
}
