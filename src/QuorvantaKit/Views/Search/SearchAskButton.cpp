/*
 * Draws a one-row capsule button: a glyph, the label and a return-key hint. sizeHint measures and
 * paintEvent draws that row left to right from the same fonts, paddings and spacings, so a change
 * to one has to be made in the other or the row no longer fits its capsule. Highlighting comes
 * from HoverButton, and clicks are left to it.
 */
#include "Views/Search/SearchAskButton.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal askPaddingH = 8;
constexpr qreal askPaddingV = 2;
constexpr qreal askSpacing = 4;
constexpr qreal markSize = 9;
const QString returnKey = QStringLiteral("↩");

QFont askTitleFont() { return Theme::font(11, QFont::DemiBold); }
QFont keyFont() { return Theme::font(11); }

} // namespace

SearchAskButton::SearchAskButton(QWidget *parent) : HoverButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(tr("Ask"));
    setToolTip(tr("Ask Kavri to answer from these results"));
    setAccessibleName(tr("Ask Kavri to answer from these results"));
}

QSize SearchAskButton::sizeHint() const
{
    const QFontMetricsF title(askTitleFont());
    const QFontMetricsF key(keyFont());
    // With a mark 10 wide, a title of 20 and a key of 9, the width is 16 + 10 + 4 + 20 + 4 + 9 =
    // 63.
    const qreal width = 2 * askPaddingH + Glyph::frame(u"kavri"_symbol, markSize).width() + askSpacing +
                        title.horizontalAdvance(text()) + askSpacing + key.horizontalAdvance(returnKey);
    const qreal height = 2 * askPaddingV + std::max(title.height(), key.height());
    // Rounded up, since a truncated fraction would cut into the right padding.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void SearchAskButton::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A radius of half the height turns both ends into semicircles.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, theme.color(Theme::Color::accent, isHighlighted() ? 0.2 : 0.12));

    const QColor accent = theme.color(Theme::Color::accent);
    const QFontMetricsF title(askTitleFont());
    // The title's line is centred vertically, and the key hint is drawn on the same baseline
    // although its font has another weight.
    const qreal baseline = (height() - title.height()) / 2 + title.ascent();
    qreal x = askPaddingH;
    const QSizeF mark = Glyph::frame(u"kavri"_symbol, markSize);
    Glyph::paint(painter, u"kavri"_symbol, QRectF(QPointF(x, (height() - mark.height()) / 2), mark), markSize, accent);
    x += mark.width() + askSpacing;
    painter.setPen(accent);
    painter.setFont(askTitleFont());
    painter.drawText(QPointF(x, baseline), text());
    x += title.horizontalAdvance(text()) + askSpacing;
    painter.setPen(theme.color(Theme::Color::tertiaryLabel));
    painter.setFont(keyFont());
    painter.drawText(QPointF(x, baseline), returnKey);

    paintFocusRing(painter, capsule);
}
