/*
 * Breaks a text into lines for a given width and draws them, cutting the last permitted line with
 * an ellipsis. It has two shapes, paragraphs and meeting line, which differ in line height, size
 * policy and handling of line feeds. Painting, height and truncation go through lay(), so they
 * agree for the same width. Its result is not kept: each call lays the text out again, and setters
 * need only ask for new geometry or a repaint.
 */
#include "Views/Shared/ClampedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr QChar ellipsis(0x2026);
} // namespace

// For paragraphs a maxLines of 0 means no limit, and negative values are read as 0.
ClampedText::ClampedText(const QString &text, const QFont &font, Theme::Color color, int maxLines, qreal extraLeading,
                         QWidget *parent)
    : ClampedText(Shape::paragraphs, text, font, color, std::max(0, maxLines), extraLeading, parent)
{
}

// A meeting line has at least one line and no extra leading. The caller gets a new widget, owned
// by the parent if one is given.
ClampedText *ClampedText::meetingLine(const QString &text, const QFont &font, Theme::Color color, int maxLines,
                                      QWidget *parent)
{
    return new ClampedText(Shape::meetingLine, text, font, color, std::max(1, maxLines), 0, parent);
}

ClampedText::ClampedText(Shape shape, const QString &text, const QFont &font, Theme::Color color, int maxLines,
                         qreal extraLeading, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_text(text), m_font(font), m_color(color), m_maxLines(maxLines),
      m_extraLeading(extraLeading)
{
    if (m_shape == Shape::meetingLine)
        setFont(m_font);
    // m_maxLines already holds this value, so the call returns early after setting a meeting
    // line's size policy; paragraphs get theirs below.
    setMaxLines(maxLines);
    if (m_shape == Shape::paragraphs) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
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
    // The lower bound differs by shape, because 0 stands for "no limit" in paragraphs but has no
    // meaning for a meeting line.
    lines = std::max(m_shape == Shape::meetingLine ? 1 : 0, lines);
    if (m_shape == Shape::meetingLine) {
        // One line keeps its one height; more follow their width.
        QSizePolicy policy(QSizePolicy::Preferred, lines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
        policy.setHeightForWidth(lines > 1);
        setSizePolicy(policy);
    }
    // Must stay below the policy code: the constructor passes the count already stored and still
    // needs the policy set.
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    updateGeometry();
    update();
}

// Dropping the fixed colour is what lets the theme colour show again, since paintEvent() prefers a
// fixed one whenever it is set.
void ClampedText::setColor(Theme::Color color, qreal opacity)
{
    m_color = color;
    m_opacity = opacity;
    m_fixed.reset();
    update();
}

void ClampedText::setFixedColor(const QColor &color)
{
    m_fixed = color;
    update();
}

qreal ClampedText::lineHeight() const
{
    const QFontMetricsF metrics(m_font);
    // height() leaves out the font's own leading and lineSpacing() includes it, so paragraphs are
    // set more loosely even with no extra leading.
    return m_shape == Shape::meetingLine ? metrics.height() : metrics.lineSpacing() + m_extraLeading;
}

ClampedText::Laid ClampedText::lay(qreal width) const
{
    return m_shape == Shape::meetingLine ? layMeetingLine(width) : layParagraphs(width);
}

// Without a limit, "a", an empty line and "b" give three lines. Empty text or a width of 0 or less
// gives none, and callers must cope with that.
ClampedText::Laid ClampedText::layParagraphs(qreal width) const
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
        // With a limit of 2 and lines A, B and C, A stays and "B C" becomes the last line. The "
        // …" added to the rest makes the cut visible even when "B C" would fit the width whole.
        laid.lines.resize(m_maxLines - 1);
        laid.lines.append(QFontMetricsF(m_font).elidedText(rest + QStringLiteral(" …"), Qt::ElideRight, width));
        laid.truncated = true;
    }
    return laid;
}

// Unlike paragraphs, this lays out the text as one piece and stops as soon as the last permitted
// line is reached.
ClampedText::Laid ClampedText::layMeetingLine(qreal width) const
{
    Laid laid;
    if (width <= 0 || m_text.isEmpty())
        return laid;
    const QFontMetricsF metrics(m_font);
    // Line breaks in the text end a line too; one-line texts read them as spaces.
    const QString flat = m_maxLines == 1 ? QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' ')) : m_text;
    if (m_maxLines == 1) {
        laid.lines.append(metrics.elidedText(flat, Qt::ElideRight, width));
    } else {
        // The layout ends a line only at a line separator; a plain line feed would be drawn as a space.
        QTextLayout layout(QString(flat).replace(QLatin1Char('\n'), QChar::LineSeparator), m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // With a limit of 3, the third line runs from its own start to the end of the text; if
            // all of that fits, elidedText() returns it unchanged.
            if (laid.lines.size() == m_maxLines - 1) {
                // The last line takes the rest of the text, cut with an ellipsis.
                const QString rest = flat.mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' '));
                laid.lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
                break;
            }
            // The layout's offsets are valid in flat too, as the line separator replaces a line
            // feed one character for one. trimmed() drops the space a wrap leaves at the end.
            laid.lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    // elidedText() does not report whether it cut anything, so a cut is recognised by an ellipsis
    // at the end that the text itself does not have.
    laid.truncated = !laid.lines.isEmpty() && laid.lines.constLast().endsWith(ellipsis) && !m_text.endsWith(ellipsis);
    return laid;
}

QStringList ClampedText::linesAt(int width) const
{
    return lay(width).lines;
}

bool ClampedText::isTruncated() const
{
    return lay(width()).truncated;
}

bool ClampedText::hasHeightForWidth() const
{
    return m_shape == Shape::paragraphs || m_maxLines > 1;
}

int ClampedText::heightForWidth(int width) const
{
    // Empty text lays out to no lines but still takes the height of one, so the widget does not
    // collapse.
    const auto count = std::max<qsizetype>(1, lay(width).lines.size());
    // Extra leading belongs between lines, not after the last: three lines with a spacing of 16
    // and 4 extra take 3 * 20 - 4 = 56 pixels.
    return int(std::ceil(qreal(count) * lineHeight() - m_extraLeading));
}

QSize ClampedText::sizeHint() const
{
    if (m_shape == Shape::meetingLine) {
        // The widest line of the text, whole.
        const QFontMetricsF metrics(m_font);
        qreal widest = 0;
        for (const QString &line : m_text.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // Rounded up with a pixel to spare, so that the widest line is not wrapped or cut at its
        // own hint.
        const int width = int(std::ceil(widest)) + 1;
        // The lines are counted at the hinted width and held between 1 and the limit: three short
        // lines under a limit of 2 ask for two lines of height.
        const qsizetype lines = m_maxLines == 1 ? 1 : std::clamp<qsizetype>(linesAt(width).size(), 1, m_maxLines);
        return {width, int(std::ceil(metrics.height() * qreal(lines)))};
    }
    // Measured by the same layout that draws the text: the font metrics' advance
    // can fall short of it by a fraction, and the last word would then wrap.
    qreal natural = 0;
    for (const QString &paragraph : m_text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, m_font);
        layout.beginLayout();
        if (QTextLine line = layout.createLine(); line.isValid()) {
            // Wide enough to keep a paragraph on one line, so naturalTextWidth() measures it
            // unwrapped.
            line.setLineWidth(1e6);
            natural = std::max(natural, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    // A natural width of 500 is hinted as 320, and the height is then that of the text wrapped at
    // 320.
    const int width = int(std::ceil(std::min<qreal>(natural, 320)));
    return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const int height = int(std::ceil(metrics.height()));
    if (m_shape == Shape::meetingLine) {
        // It gives way down to a few characters.
        const int least = int(std::ceil(std::min(metrics.horizontalAdvance(m_text), metrics.averageCharWidth() * 4)));
        // A text shorter than four average characters needs just its own width, and the minimum
        // stays within the size hint.
        return {std::min(least, sizeHint().width()), height};
    }
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("M…")))), height};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_fixed ? *m_fixed : Theme::shared().color(m_color, m_opacity));
    const QFontMetricsF metrics(m_font);
    // drawText() takes a baseline, so the first one lies an ascent below the top edge; the others
    // follow at lineHeight(), the step heightForWidth() counts with.
    qreal y = metrics.ascent();
    for (const QString &line : lay(width()).lines) {
        painter.drawText(QPointF(0, y), line);
        y += lineHeight();
    }
}
