/*
 * Draws a crown symbol, alone or beside a word on a tinted capsule, as chosen by a flag set at
 * construction. Tone, font and text are fetched anew on each paint, so a theme change needs only a
 * repaint. A language change can also alter the width of the word, so it goes through
 * retranslate(), which renews the tooltip and accessible name and asks for a new layout.
 */
#include "Views/Shared/HostBadge.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Shared/Glyph.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal crownSize = 9;
constexpr qreal badgeSpacing = 4;
constexpr qreal hostPaddingX = 6;
constexpr qreal hostPaddingY = 2;

QFont badgeTextFont()
{
    return Theme::font(11, QFont::DemiBold);
}
} // namespace

HostBadge::HostBadge(bool compact, QWidget *parent) : QWidget(parent), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    retranslate();
}

QSize HostBadge::sizeHint() const
{
    const qreal crown = Glyph::symbolSide(crownSize);
    if (m_compact)
        return {int(crown), int(crown)};
    const QFontMetricsF metrics(badgeTextFont());
    // Adds up the same pieces that paintEvent() lays out, so the two must change together: with a
    // crown of 12 and a word of 40, 6 + 12 + 4 + 40 + 6 gives 68.
    const qreal width = hostPaddingX * 2 + crown + badgeSpacing + metrics.horizontalAdvance(tr("Hosting"));
    const qreal height = hostPaddingY * 2 + std::max(crown, metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void HostBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = Tone::highlight();
    const qreal crown = Glyph::symbolSide(crownSize);
    if (m_compact) {
        Glyph::paint(painter, u"crown.fill"_symbol, rect(), crownSize, tone);
        return;
    }
    const QRectF capsule = QRectF(rect());
    QColor fill = tone;
    fill.setAlphaF(0.13f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    // The box spans the full height, which centres the crown vertically; the text then starts at 6
    // + crown + 4.
    Glyph::paint(painter, u"crown.fill"_symbol, QRectF(hostPaddingX, 0, crown, capsule.height()), crownSize, tone);
    painter.setFont(badgeTextFont());
    painter.setPen(tone);
    painter.drawText(capsule.adjusted(hostPaddingX + crown + badgeSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, tr("Hosting"));
}

void HostBadge::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void HostBadge::retranslate()
{
    if (m_compact) {
        setToolTip(tr("You're hosting"));
        setAccessibleName(tr("You're hosting"));
    } else {
        setToolTip(QString());
        setAccessibleName(tr("Hosting"));
    }
    // The layout must query sizeHint() again, since the translated word may be wider or narrower.
    updateGeometry();
}
