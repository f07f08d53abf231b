/*
 * Draws a title on one line in a pill, cut with "…" when the chip is too narrow. The size hints,
 * shownTitle() and paintEvent() share one font and padding, so what is measured is what is drawn.
 * The accessible name keeps the full title.
 */
#include "Views/Popover/AllDayChip.h"

#include "Presentation/DayStripContent.h"
#include "Presentation/Theme.h"
#include "Support/TextCut.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal chipPaddingX = 8;
constexpr qreal chipPaddingY = 2;

QFont chipFont()
{
    return Theme::font(11, QFont::Medium);
}
} // namespace

AllDayChip::AllDayChip(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(DayStripContent::allDayTooltip());
    setAccessibleName(title);
    setAccessibleDescription(DayStripContent::allDayTooltip());
    // update() has several overloads; qOverload<>() picks the one without arguments.
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize AllDayChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    // Rounded up so the text is not cut: an advance of 50.3 plus 16 of padding gives 67.
    return {int(std::ceil(metrics.horizontalAdvance(m_title) + 2 * chipPaddingX)),
            int(std::ceil(metrics.height() + 2 * chipPaddingY))};
}

QSize AllDayChip::minimumSizeHint() const
{
    // A long title shrinks to an elided line rather than widening the strip,
    // but always keeps its first character: a wide one (Hangul, a kanji, an
    // emoji) must not leave a bare "…".
    const QFontMetricsF metrics(chipFont());
    const QString first = TextCut::prefix(m_title, 1);
    // "Standup" needs room for "S…", while a title of one character needs no ellipsis.
    const QString least = first.size() < m_title.size() ? first + QStringLiteral("…") : m_title;
    // The spare pixel keeps rounding from making elidedText() drop the first character.
    const qreal width = std::ceil(metrics.horizontalAdvance(least)) + 1;
    // The cap keeps the minimum from exceeding the size hint. For a one-character title 7.2 wide,
    // the text needs 8 + 1 = 9, but the hint of 24 leaves 8, so the minimum is 24.
    return {int(std::min(width, qreal(sizeHint().width() - 2 * chipPaddingX)) + 2 * chipPaddingX), sizeHint().height()};
}

QString AllDayChip::shownTitle() const
{
    // A chip narrower than its padding of 16 gives a width of 0 instead of a negative one.
    return QFontMetricsF(chipFont()).elidedText(m_title, Qt::ElideRight, std::max<qreal>(0, width() - 2 * chipPaddingX));
}

void AllDayChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    const QRectF box = QRectF(rect());
    // Half the height as radius makes both ends semicircles.
    const qreal radius = box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Theme::Color::label, 0.06));
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(chipFont());
    painter.setPen(theme.color(Theme::Color::label));
    const QRectF text = box.adjusted(chipPaddingX, 0, -chipPaddingX, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}
