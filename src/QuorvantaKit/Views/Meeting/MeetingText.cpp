/*
 * Lays out and paints a short text by hand. linesAt() decides the lines for painting, for the
 * height at a width and for isElided(), so the three agree. It works from the text, the font and
 * m_maxLines on each call and caches nothing, so setText() only has to ask for a new layout and a
 * repaint.
 */
#include "Views/Meeting/MeetingText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

// The limit is raised to at least 1. linesAt() recognises the last line by comparing the count
// with m_maxLines - 1, which a limit of 0 would never match, leaving the text uncut.
MeetingText::MeetingText(const QString &text, QFont font, Theme::Color color, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(std::move(font)), m_color(color), m_maxLines(std::max(1, maxLines))
{
    setFont(m_font);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (m_maxLines > 1) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void MeetingText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void MeetingText::setColor(Theme::Color color, qreal opacity)
{
    m_color = color;
    m_opacity = opacity;
    // A fixed colour wins in paintEvent() while it is set, so it has to go for the theme colour to
    // show.
    m_fixed.reset();
    update();
}

void MeetingText::setFixedColor(const QColor &color)
{
    m_fixed = color;
    update();
}

QStringList MeetingText::linesAt(int width) const
{
    const QFontMetricsF metrics(m_font);
    QStringList lines;
    if (width <= 0 || m_text.isEmpty())
        return lines;
    // Line breaks in the text end a line too; one-line texts read them as spaces.
    const QString flat = m_maxLines == 1 ? QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' ')) : m_text;
    if (m_maxLines == 1) {
        lines.append(metrics.elidedText(flat, Qt::ElideRight, width));
        return lines;
    }
    // The layout ends a line only at a line separator; a plain line feed would be drawn as a space.
    QTextLayout layout(QString(flat).replace(QLatin1Char('\n'), QChar::LineSeparator), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Positions from the layout are used as indexes into `flat`. That holds because the line
    // separator replaced each line feed one for one; a replacement of another length would shift
    // every later line.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With m_maxLines 3 this is true once two lines are stored: the third starts at its own
        // textStart() and takes everything after it, later line feeds included.
        if (lines.size() == m_maxLines - 1) {
            // The last line takes the rest of the text, cut with an ellipsis.
            const QString rest = flat.mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Drops the white space left around the break. A blank line in the text stays as an empty
        // string and counts towards the limit.
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

bool MeetingText::isElided() const
{
    const QStringList lines = linesAt(width());
    // A cut is recognised by the ellipsis that elidedText() adds, so a text that itself ends in
    // one counts as not cut.
    return !lines.isEmpty() && lines.constLast().endsWith(QChar(0x2026)) && !m_text.endsWith(QChar(0x2026));
}

QSize MeetingText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    qreal widest = 0;
    for (const QString &line : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int lines = m_maxLines == 1 ? 1 : std::max<int>(1, std::min<int>(m_maxLines, linesAt(int(std::ceil(widest)) + 1).size()));
    return {int(std::ceil(widest)) + 1, int(std::ceil(metrics.height() * lines))};
}

QSize MeetingText::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // Four average characters, or the whole text if that is narrower: at an average of 6.5, a text
    // 120 wide may shrink to 26 pixels.
    const int least = int(std::ceil(std::min(metrics.horizontalAdvance(m_text), metrics.averageCharWidth() * 4)));
    return {std::min(least, sizeHint().width()), int(std::ceil(metrics.height()))};
}

int MeetingText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(m_font);
    // linesAt() is empty for an empty text or a width of 0; one line's height is kept even then.
    const qsizetype lines = std::max<qsizetype>(1, linesAt(width).size());
    return int(std::ceil(metrics.height() * qreal(lines)));
}

void MeetingText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_fixed ? *m_fixed : Theme::shared().color(m_color, m_opacity));
    const QFontMetricsF metrics(m_font);
    qreal y = 0;
    for (const QString &line : linesAt(width())) {
        // drawText() takes the baseline, so the ascent is added to the line's top. Lines advance
        // by metrics.height(), the same step the size methods count with.
        painter.drawText(QPointF(0, y + metrics.ascent()), line);
        y += metrics.height();
    }
}
