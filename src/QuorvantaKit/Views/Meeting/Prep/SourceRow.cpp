/*
 * Draws one source as a clickable row with a kind symbol, an elided title and an arrow, and opens
 * its address in the browser. Whether the source can be opened decides the enabled state, the
 * arrow and the click alike. Size hints and painting use the same constants and title font, so
 * these must change together.
 */
#include "Views/Meeting/Prep/SourceRow.h"

#include "Platform/BrowserOpener.h"
#include "Presentation/SourcesListContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/PlainToolTip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal sourceRowPadding = 8;
constexpr qreal sourceRowSpacing = 8;
constexpr qreal iconFrame = 16;
constexpr qreal sourceRowMinHeight = 28;
constexpr qreal arrowSide = 12;

QFont sourceRowTitleFont()
{
    return Theme::font(12);
}
} // namespace

SourceRow::SourceRow(const PrepSource &source, std::shared_ptr<BrowserOpener> browser, QWidget *parent)
    : HoverButton(parent), m_source(source), m_browser(std::move(browser))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent() draws the title from m_source; the button's own text is set alongside it and is
    // not what appears on screen.
    setText(source.title);
    setToolTip(PlainToolTip::from(SourcesListContent::rowHelp(source)));
    setAccessibleName(SourcesListContent::rowHelp(source));
    setEnabled(SourcesListContent::opens(source));
    connect(this, &QAbstractButton::clicked, this, &SourceRow::open);
}

bool SourceRow::showsArrow() const
{
    return SourcesListContent::opens(m_source);
}

QSize SourceRow::sizeHint() const
{
    // A title 100 wide gives 16 + 16 + 8 + 100 + 8 + 12 = 160. The arrow's space is counted even
    // for rows without one, and rounding up keeps a fractional title width from being cut.
    const qreal width = 2 * sourceRowPadding + iconFrame + sourceRowSpacing + QFontMetricsF(sourceRowTitleFont()).horizontalAdvance(m_source.title)
        + sourceRowSpacing + arrowSide;
    return {int(std::ceil(width)), int(sourceRowMinHeight)};
}

QSize SourceRow::minimumSizeHint() const
{
    // Leaves the title out, so a long one cannot force the list wider; at this minimum of 68 the
    // title is elided.
    return {int(2 * sourceRowPadding + iconFrame + 3 * sourceRowSpacing + arrowSide), int(sourceRowMinHeight)};
}

void SourceRow::open()
{
    // The address is optional and dereferenced here, so opens() may be true only for a source that
    // has one.
    if (SourcesListContent::opens(m_source) && m_browser)
        m_browser->open(*m_source.url);
}

void SourceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // A row that cannot be opened gets no hover fill, so it does not look clickable.
    if (isHighlighted() && isEnabled())
        painter.fillPath(shape, theme.color(Theme::Color::label, 0.07));
    paintFocusRing(painter, shape);

    const qreal mid = height() / 2.0;
    const bool slack = m_source.kind == PrepSource::Kind::slack;
    const QColor kindColor = theme.color(slack ? Theme::Color::purple : Theme::Color::blue);
    Glyph::paint(painter, SourcesListContent::kindSymbol(m_source.kind), QRectF(sourceRowPadding, mid - 8, iconFrame, 16), 11,
                 kindColor);

    // The right limit of the title. At width 200 it starts at 192; an arrow takes 180 to 192 and
    // moves the limit to 176, leaving a gap of 4.
    qreal right = width() - sourceRowPadding;
    if (showsArrow()) {
        const QColor arrow = isHighlighted() ? theme.color(Theme::Color::accent) : theme.color(Theme::Color::secondaryLabel, 0.5);
        Glyph::paint(painter, u"arrow.up.right"_symbol, QRectF(right - arrowSide, mid - arrowSide / 2, arrowSide, arrowSide),
                     10, arrow);
        right -= arrowSide + 4;
    }
    const qreal left = sourceRowPadding + iconFrame + sourceRowSpacing;
    painter.setFont(sourceRowTitleFont());
    painter.setPen(theme.color(Theme::Color::label));
    const QFontMetricsF metrics(sourceRowTitleFont());
    // In a very narrow row the limits can cross, so the width for eliding is held at 0 or more.
    const QString shown = metrics.elidedText(m_source.title, Qt::ElideRight, qMax<qreal>(0, right - left));
    painter.drawText(QRectF(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}
