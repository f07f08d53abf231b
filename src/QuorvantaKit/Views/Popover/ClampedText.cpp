#include "Views/Popover/ClampedText.h"

#include <algorithm>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ClampedText::ClampedText(const QString &text, const QFont &font, Theme::Color color, int maxLines, qreal extraLeading,
                         QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color), m_maxLines(maxLines), m_extraLeading(extraLeading)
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

void ClampedText::setColor(Theme::Color color)
{
    m_color = color;
    update();
}

qreal ClampedText::lineHeight() const
{
    return QFontMetricsF(m_font).lineSpacing() + m_extraLeading;
}

QList<ClampedText::Line> ClampedText::lines(qreal width, bool *clamped) const
{
    QList<Line> result;
    bool cut = false;
    if (m_text.isEmpty() || width <= 0)
        return result;
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (m_maxLines > 0 && result.size() == m_maxLines) {
            cut = true;
            break;
        }
        result.append({m_text.mid(line.textStart(), line.textLength()), y, line.textStart()});
        y += lineHeight();
    }
    layout.endLayout();
    if (clamped)
        *clamped = cut;
    if (cut && !result.isEmpty()) {
        // The last shown line carries the rest of the text, elided.
        Line &last = result.last();
        last.text = QFontMetricsF(m_font).elidedText(m_text.mid(last.start).simplified(), Qt::ElideRight, width);
    }
    return result;
}

QStringList ClampedText::shownLines() const
{
    QStringList shown;
    for (const Line &line : lines(width()))
        shown.append(line.text);
    return shown;
}

int ClampedText::heightForWidth(int width) const
{
    const auto count = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(count * lineHeight() - m_extraLeading));
}

QSize ClampedText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const int width = int(std::ceil(std::min<qreal>(metrics.horizontalAdvance(m_text), 320)));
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
    for (const Line &line : lines(width()))
        painter.drawText(QPointF(0, line.y + metrics.ascent()), line.text);
}
