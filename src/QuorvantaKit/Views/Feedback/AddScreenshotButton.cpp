/*
 * Draws a dashed button with a symbol, and a label below it unless it is compact. The size is
 * fixed from sizeHint(), so whatever changes the hint has to set the fixed size again, as
 * setCompact() does.
 */
#include "Views/Feedback/AddScreenshotButton.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"

#include <QPainter>
#include <QPainterPath>

AddScreenshotButton::AddScreenshotButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setText(tr("Add Screenshot…"));
    setAccessibleName(tr("Add Screenshot…"));
    // Comes after setText(), because sizeHint() measures the label.
    setFixedSize(sizeHint());
}

void AddScreenshotButton::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    setFixedSize(sizeHint());
    update();
}

QSize AddScreenshotButton::sizeHint() const
{
    if (m_compact)
        return {64, 44};
    // 110 wide, or wider where the label needs it (a longer translation).
    const QFontMetrics metrics(Theme::font(11));
    // A label 80 wide gives 96 and so takes the minimum of 110; one 120 wide gives 136.
    return {std::max(110, metrics.horizontalAdvance(text()) + 16), 44};
}

void AddScreenshotButton::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    if (isEnabled() && (isDown() || underMouse())) {
        QColor fill = theme.color(Theme::Color::label);
        fill.setAlphaF(isDown() ? 0.10 : 0.05);
        painter.fillPath(shape, fill);
    }
    QColor stroke = theme.color(Theme::Color::label);
    stroke.setAlphaF(0.18);
    // Dash lengths count in pen widths: 4 and 3 are 4 and 3 pixels at width 1, but 6 and 4.5 at
    // the focused width of 1.5.
    QPen dashed(hasFocus() ? theme.color(Theme::Color::accent) : stroke, hasFocus() ? 1.5 : 1);
    dashed.setDashPattern({4, 3});
    painter.setPen(dashed);
    painter.drawPath(shape);

    const QColor color = theme.color(isEnabled() ? Theme::Color::secondaryLabel : Theme::Color::tertiaryLabel);
    const qreal symbol = Glyph::symbolSide(15);
    if (m_compact) {
        const QRectF glyph(QPointF(0, 0), QSizeF(symbol, symbol));
        Glyph::paint(painter, u"photo.badge.plus"_symbol, glyph.translated(rect().center() - glyph.center()), 15, color);
        return;
    }
    const QFont font = Theme::font(11);
    const QFontMetricsF metrics(font);
    // Symbol, gap and label are centred as one block. A symbol of 20 and a label 14 high would
    // make 36, which starts 4 pixels down in the height of 44.
    const qreal total = symbol + 2 + metrics.height();
    const qreal top = (height() - total) / 2;
    const QRectF glyph((width() - symbol) / 2, top, symbol, symbol);
    Glyph::paint(painter, u"photo.badge.plus"_symbol, glyph, 15, color);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, top + symbol + 2, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, text());
}
