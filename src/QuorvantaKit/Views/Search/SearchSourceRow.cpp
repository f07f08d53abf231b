/*
 * Paints a cited source as one line: the number at the leading edge, the date at the trailing edge
 * and the title shortened into the room between. The texts are drawn directly, so the size hint
 * and the painting both add up the same fonts, paddings and gaps, and a change to one has to be
 * matched in the other. The hint is measured once and kept until a change event drops it, while
 * painting measures against the current width.
 */
#include "Views/Search/SearchSourceRow.h"

#include "Presentation/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal sourceSpacing = 6;
constexpr qreal minimumGap = 4;
constexpr qreal sourcePaddingV = 2;
constexpr qreal sourcePaddingH = 2;

QFont numberFont()
{
    // The system sans fonts draw digits of one width by default, which keeps
    // the numbers of a column aligned.
    return Theme::font(11, QFont::DemiBold);
}
QFont sourceTextFont() { return Theme::font(11); }

} // namespace

SearchSourceRow::SearchSourceRow(const SearchAnswerContent::Source &source, QWidget *parent)
    : HoverButton(parent), m_source(source)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Both values go in through one arg call, so a title that itself contains "%1" stays as it is.
    setAccessibleName(QStringLiteral("%1 %2").arg(SearchAnswerContent::numberLabel(source.number), source.hit.title));
    setAccessibleDescription(SearchAnswerContent::dateLabel(source.hit.at));
}

QSize SearchSourceRow::sizeHint() const
{
    if (m_sizeHint)
        return *m_sizeHint;
    const qreal height = std::max(QFontMetricsF(numberFont()).height(), QFontMetricsF(sourceTextFont()).height());
    const QFontMetricsF text(sourceTextFont());
    // With a number 18 wide, a title of 200 and a date of 50 this gives 18 + 6 + 200 + 4 + 50 + 4
    // = 282, just enough for the whole title.
    const qreal width = QFontMetricsF(numberFont()).horizontalAdvance(SearchAnswerContent::numberLabel(m_source.number)) +
                        sourceSpacing + text.horizontalAdvance(m_source.hit.title) + minimumGap +
                        text.horizontalAdvance(SearchAnswerContent::dateLabel(m_source.hit.at)) + 2 * sourcePaddingH;
    m_sizeHint = QSize(int(std::ceil(width)), int(std::ceil(height + 2 * sourcePaddingV)));
    return *m_sizeHint;
}

void SearchSourceRow::changeEvent(QEvent *event)
{
    // The measure follows the fonts; the date's words follow the locale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::LocaleChange) {
        // Dropped before updateGeometry, so the layout's next request measures again.
        m_sizeHint.reset();
        updateGeometry();
    }
    HoverButton::changeEvent(event);
}

QSize SearchSourceRow::minimumSizeHint() const
{
    // The row may shrink below its hint because the title gives way, but its height may not.
    return {60, sizeHint().height()};
}

void SearchSourceRow::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (isHighlighted())
        painter.fillPath(shape, theme.color(Theme::Color::label, 0.05));

    const QFontMetricsF numberMetrics(numberFont());
    const QFontMetricsF textMetrics(sourceTextFont());
    // One baseline serves all three texts: a row 20 high with text 14 high and an ascent of 11
    // puts it at 3 + 11 = 14.
    const qreal baseline = (height() - textMetrics.height()) / 2 + textMetrics.ascent();
    const QString number = SearchAnswerContent::numberLabel(m_source.number);
    const QString date = SearchAnswerContent::dateLabel(m_source.hit.at);

    qreal x = sourcePaddingH;
    painter.setFont(numberFont());
    painter.setPen(theme.color(Theme::Color::accent));
    painter.drawText(QPointF(x, baseline), number);
    x += numberMetrics.horizontalAdvance(number) + sourceSpacing;

    // The date keeps its place at the trailing edge; the title takes what is left.
    const qreal dateWidth = textMetrics.horizontalAdvance(date);
    const qreal dateX = width() - sourcePaddingH - dateWidth;
    // In a row 200 wide with a number of 18 and a date of 50, x is 26 and dateX is 148, which
    // leaves 118. A very narrow row gives zero rather than a negative width.
    const qreal titleRoom = std::max<qreal>(0, dateX - minimumGap - x);
    painter.setFont(sourceTextFont());
    painter.setPen(theme.color(isHighlighted() ? Theme::Color::label : Theme::Color::secondaryLabel));
    painter.drawText(QPointF(x, baseline), textMetrics.elidedText(m_source.hit.title, Qt::ElideRight, titleRoom));
    painter.setPen(theme.color(Theme::Color::secondaryLabel));
    painter.drawText(QPointF(dateX, baseline), date);

    paintFocusRing(painter, shape);
}
