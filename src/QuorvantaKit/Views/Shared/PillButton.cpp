/*
 * Lays out and paints a capsule with an optional icon or provider badge and a title that can give
 * up part of its text. Size hints, shownTitle() and paintEvent() all build on iconWidth() and the
 * same title font, so the measured and the painted widths agree. When the button is narrower than
 * its hint, shownTitle() works out the room left and fittedTitle() decides which words to cut.
 */
#include "Views/Shared/PillButton.h"

#include "Presentation/BrandColor.h"
#include "Presentation/ButtonStyle.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/ProviderBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
QFont pillTitleFont()
{
    return Theme::font(12, QFont::DemiBold);
}
} // namespace

PillButton::PillButton(const QString &title, const QString &systemImage, Style style,
                       std::optional<MeetingProvider> provider, std::function<void()> action, QWidget *parent)
    : HoverButton(parent), m_systemImage(systemImage), m_style(std::move(style)), m_provider(provider)
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

bool PillButton::showsBadge() const
{
    // A provider without a brand colour gets no badge; the pill then falls back to the symbol, if
    // it has one.
    return m_provider && BrandColor::of(*m_provider).has_value();
}

qreal PillButton::iconWidth() const
{
    // A pill without an icon is its title alone.
    if (!showsBadge() && m_systemImage.isEmpty())
        return -ButtonStyle::pillSpacing;
    return showsBadge() ? ButtonStyle::pillBadgeSize : Glyph::frame(m_systemImage, ButtonStyle::pillGlyphSize).width();
}

QSize PillButton::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(pillTitleFont()).horizontalAdvance(text());
    // Without an icon, iconWidth() is minus the spacing and cancels the gap: with padding 12,
    // spacing 6 and a title of 50, the sum is 24 - 6 + 6 + 50 = 74.
    const qreal width = ButtonStyle::pillPadding * 2 + iconWidth() + ButtonStyle::pillSpacing + textWidth;
    return {int(std::ceil(width)), int(ButtonStyle::pillHeight)};
}

void PillButton::setShrinkable(const QString &part)
{
    // minimumSizeHint() and fittedTitle() look the part up in the title and rely on finding it, so
    // a part the title lacks is dropped here. The check is made only now, so call this again after
    // changing the title.
    m_shrinkable = text().contains(part) ? part : QString();
    setSizePolicy(m_shrinkable.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

QSize PillButton::minimumSizeHint() const
{
    const QSize full = sizeHint();
    if (m_shrinkable.isEmpty())
        return full;
    QString least = text();
    // Only the first occurrence is replaced: "Join Google Meet" with the part "Google Meet"
    // measures as "Join …".
    least.replace(least.indexOf(m_shrinkable), m_shrinkable.size(), QStringLiteral("…"));
    const qreal width = ButtonStyle::pillPadding * 2 + iconWidth() + ButtonStyle::pillSpacing
                        + QFontMetricsF(pillTitleFont()).horizontalAdvance(least);
    // The extra pixel leaves slack for rounding, and the cap keeps the minimum from exceeding the
    // preferred width.
    return {std::min(full.width(), int(std::ceil(width)) + 1), full.height()};
}

QString PillButton::fittedTitle(const QFontMetricsF &metrics, qreal width) const
{
    const QString full = text();
    if (metrics.horizontalAdvance(full) <= width || m_shrinkable.isEmpty())
        return metrics.elidedText(full, Qt::ElideRight, width);
    const qsizetype at = full.indexOf(m_shrinkable);
    const QString before = full.left(at);
    const QString after = full.mid(at + m_shrinkable.size());
    // The words around the part are paid for first: with a width of 100, 28 before and 12 after,
    // the part gets 60.
    const qreal room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
    QString part = metrics.elidedText(m_shrinkable, Qt::ElideRight, room);
    if (part.isEmpty())
        part = QStringLiteral("…");
    // The pieces were measured apart and may differ slightly in width once joined, so the check
    // below allows half a pixel.
    const QString fitted = before + part + after;
    // Narrower than its least: the whole title is cut at its end.
    return metrics.horizontalAdvance(fitted) <= width + 0.5 ? fitted : metrics.elidedText(full, Qt::ElideRight, width);
}

QString PillButton::shownTitle() const
{
    const qreal available = width() - 2 * ButtonStyle::pillPadding - iconWidth() - ButtonStyle::pillSpacing;
    // A very narrow button would leave a negative width, so it is held at zero.
    return fittedTitle(QFontMetricsF(pillTitleFont()), std::max<qreal>(0, available));
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    const bool hovering = isHighlighted();
    const QRectF capsule = QRectF(rect());
    const qreal radius = capsule.height() / 2;

    QColor fill;
    QColor foreground;
    if (m_style.prominent) {
        fill = *m_style.prominent;
        // The hover opacity multiplies the colour's own alpha, so a translucent fill stays
        // translucent.
        fill.setAlphaF(float(fill.alphaF() * ButtonStyle::pillBackgroundOpacity(ButtonStyle::PillStyle::prominent, hovering)));
        foreground = Qt::white;
    } else {
        fill = theme.color(Theme::Color::label, ButtonStyle::pillBackgroundOpacity(ButtonStyle::PillStyle::subtle, hovering));
        foreground = theme.color(Theme::Color::label);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, radius, radius);
    QPainterPath ring;
    // The radius shrinks by the same 0.75 as the edges, which keeps the ring parallel to the
    // capsule's outline.
    ring.addRoundedRect(capsule.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
    paintFocusRing(painter, ring);
    // Comes after the background and the ring, so only the icon and the title fade.
    if (!isEnabled())
        painter.setOpacity(0.4);

    // Icon and title centred together, as wide as the button allows.
    const QFont font = pillTitleFont();
    const QFontMetricsF metrics(font);
    const QString title = shownTitle();
    const qreal contentWidth = iconWidth() + ButtonStyle::pillSpacing + metrics.horizontalAdvance(title);
    // In a button 120 wide, content of 80 starts at 60 - 40 = 20. The title was fitted to the
    // width beforehand, so a shortened one is centred by its shortened width.
    qreal x = capsule.center().x() - contentWidth / 2;
    // iconWidth() is negative for a pill without an icon, and a box must not have a negative
    // width.
    const QRectF iconBox(x, capsule.top(), std::max<qreal>(0, iconWidth()), capsule.height());
    if (showsBadge())
        ProviderBadge::paint(painter, *m_provider, iconBox, ButtonStyle::pillBadgeSize, true, foreground);
    else if (!m_systemImage.isEmpty())
        Glyph::paint(painter, m_systemImage, iconBox, ButtonStyle::pillGlyphSize, foreground);
    // Without an icon this adds zero, and the title starts where the content does.
    x += iconWidth() + ButtonStyle::pillSpacing;
    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(QRectF(x, capsule.top(), capsule.right() - x, capsule.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}

bool PillButton::hitButton(const QPoint &pos) const
{
    QPainterPath capsule;
    const QRectF r = QRectF(rect());
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // Tests the pixel's middle against the rounded outline, so clicks in the corners miss: in a
    // capsule 24 high, pixel (0, 0) lies about 16 from the end's centre, beyond the radius of 12.
    return capsule.contains(QPointF(pos) + QPointF(0.5, 0.5));
}
