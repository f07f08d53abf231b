/*
 * Lays out short coloured texts in lines that break between pieces. layoutLines measures the
 * pieces and has PrepNoteCardContent group their indices into lines; the reported height, the line
 * texts and the painting are all derived from that grouping, so they agree for the same width and
 * font. Nothing is cached: new pieces or a new font only ask for a new layout.
 */
#include "Views/Shared/SeparatedLine.h"

#include "Presentation/PrepNoteCardContent.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// A height bound for measuring wrapped text, meant to be more than a piece needs.
constexpr int tallest = 100000;
}

SeparatedLine::SeparatedLine(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SeparatedLine::setPieces(QList<Piece> pieces)
{
    m_pieces = std::move(pieces);
    updateGeometry();
    update();
}

// Each inner list holds indices into m_pieces. Separators are measured apart from the texts, as a
// piece that comes first on its line is drawn without its own.
QList<QList<int>> SeparatedLine::layoutLines(int width) const
{
    const QFontMetricsF metrics(font());
    QList<qreal> widths;
    QList<qreal> gaps;
    for (const Piece &piece : m_pieces) {
        widths.append(metrics.horizontalAdvance(piece.text));
        gaps.append(metrics.horizontalAdvance(piece.separator));
    }
    return PrepNoteCardContent::separatedLines(widths, gaps, width);
}

QStringList SeparatedLine::lines(int width) const
{
    QStringList out;
    for (const QList<int> &line : layoutLines(width)) {
        QString text;
        for (int i = 0; i < line.size(); ++i)
            text += (i > 0 ? m_pieces[line[i]].separator : QString()) + m_pieces[line[i]].text;
        out.append(text);
    }
    return out;
}

int SeparatedLine::lineHeight(const QList<int> &line, int width) const
{
    // The width is raised to at least 1 before wrapping, so that a widget of no width still gives
    // a usable rectangle to measure in.
    const QFontMetrics metrics(font());
    // A piece alone and wider than the line wraps at its own spaces.
    if (line.size() == 1 && metrics.horizontalAdvance(m_pieces[line[0]].text) > width)
        return metrics.boundingRect(QRect(0, 0, std::max(width, 1), tallest), Qt::TextWordWrap, m_pieces[line[0]].text)
            .height();
    return metrics.height();
}

int SeparatedLine::heightForWidth(int width) const
{
    int height = 0;
    for (const QList<int> &line : layoutLines(width))
        height += lineHeight(line, width);
    return height;
}

QSize SeparatedLine::sizeHint() const
{
    // The preferred width is that of all pieces on one line, with no separator before the first.
    // Without pieces the width is 0, but the height is still one line.
    const QFontMetricsF metrics(font());
    qreal width = 0;
    for (int i = 0; i < m_pieces.size(); ++i)
        width += (i > 0 ? metrics.horizontalAdvance(m_pieces[i].separator) : 0) + metrics.horizontalAdvance(m_pieces[i].text);
    return {int(std::ceil(width)), QFontMetrics(font()).height()};
}

QSize SeparatedLine::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the line so that it wraps rather than forcing the
    // window wider.
    return {0, m_pieces.isEmpty() ? 0 : QFontMetrics(font()).height()};
}

void SeparatedLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    int y = 0;
    for (const QList<int> &line : layoutLines(width())) {
        const int height = lineHeight(line, width());
        qreal x = 0;
        for (int i = 0; i < line.size(); ++i) {
            const Piece &piece = m_pieces[line[i]];
            painter.setPen(piece.color);
            QString text = piece.text;
            // The separator is joined to the piece that follows it, so it takes that piece's
            // colour and is included in the advance.
            if (i > 0)
                text.prepend(piece.separator);
            const qreal advance = metrics.horizontalAdvance(text);
            // A line of one piece gets the whole width and may wrap, which matches the height
            // lineHeight gave it. Pieces sharing a line must not wrap; their rectangles are one
            // pixel wider than measured so that rounding doesn't clip the last letter.
            const int flags = Qt::AlignLeft | Qt::AlignTop | (line.size() == 1 ? Qt::TextWordWrap : 0);
            painter.drawText(QRectF(x, y, line.size() == 1 ? width() : advance + 1, height), flags, text);
            x += advance;
        }
        y += height;
    }
}

void SeparatedLine::changeEvent(QEvent *event)
{
    // The cached size hints in the layout were measured with the old font.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
