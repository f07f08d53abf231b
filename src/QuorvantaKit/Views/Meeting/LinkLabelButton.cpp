/*
 * Draws a link as a symbol, a text and, while highlighted, an arrow after the text. The size hints
 * and the painting add up the same frames and gaps, and both count the arrow even when it is not
 * drawn, so highlighting the button changes neither its size nor where its text is cut.
 */
#include "Views/Meeting/LinkLabelButton.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal linkSpacing = 4;
constexpr qreal arrowSize = 9;
} // namespace

LinkLabelButton::LinkLabelButton(const QString &symbol, const QString &text, bool compact, QWidget *parent)
    : HoverButton(parent), m_symbol(symbol), m_compact(compact)
{
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

qreal LinkLabelButton::symbolSize() const
{
    return m_compact ? 10 : 11;
}

QFont LinkLabelButton::textFont() const
{
    return Theme::font(m_compact ? 11 : 12);
}

QSize LinkLabelButton::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    const qreal width = Glyph::frame(m_symbol, symbolSize()).width() + linkSpacing + metrics.horizontalAdvance(text()) + linkSpacing
        + Glyph::frame(u"arrow.up.right"_symbol, arrowSize).width();
    const qreal height = std::max(metrics.height(), Glyph::frame(m_symbol, symbolSize()).height());
    return {int(std::ceil(width)) + 1, int(std::ceil(height))};
}

// The text may shrink to about four average characters, or to its own width if that is less; the
// symbol, the gaps and the arrow's place are kept whole.
QSize LinkLabelButton::minimumSizeHint() const
{
    const QFontMetricsF metrics(textFont());
    const qreal width = Glyph::frame(m_symbol, symbolSize()).width() + linkSpacing
        + std::min(metrics.horizontalAdvance(text()), metrics.averageCharWidth() * 4) + linkSpacing
        + Glyph::frame(u"arrow.up.right"_symbol, arrowSize).width();
    return {int(std::ceil(width)) + 1, sizeHint().height()};
}

void LinkLabelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Theme::shared().color(isHighlighted() ? Theme::Color::accent : Theme::Color::secondaryLabel);
    const QSizeF symbolFrame = Glyph::frame(m_symbol, symbolSize());
    const QSizeF arrowFrame = Glyph::frame(u"arrow.up.right"_symbol, arrowSize);
    const qreal mid = height() / 2.0;
    Glyph::paint(painter, m_symbol, QRectF(QPointF(0, mid - symbolFrame.height() / 2), symbolFrame), symbolSize(), color);

    const QFontMetricsF metrics(textFont());
    const qreal textX = symbolFrame.width() + linkSpacing;
    // With a width of 120, a symbol 14 wide and an arrow 11 wide, the text starts at 18 and has
    // 120 - 18 - 4 - 11 = 87. The floor of 0 covers a button narrower than its fixed parts.
    const qreal room = std::max<qreal>(0, width() - textX - linkSpacing - arrowFrame.width());
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    painter.setFont(textFont());
    painter.setPen(color);
    painter.drawText(QPointF(textX, mid - metrics.height() / 2 + metrics.ascent()), shown);

    if (isHighlighted()) {
        // Measured from the text as shown, so the arrow follows the last letter or the "…" and
        // does not sit at the right edge of a wide button.
        const qreal arrowX = textX + metrics.horizontalAdvance(shown) + linkSpacing;
        Glyph::paint(painter, u"arrow.up.right"_symbol, QRectF(QPointF(arrowX, mid - arrowFrame.height() / 2), arrowFrame),
                     arrowSize, color);
    }
    QPainterPath ring;
    // Inset so that the ring's stroke has room inside the widget, which clips what is painted
    // outside it.
    ring.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    paintFocusRing(painter, ring);
}
