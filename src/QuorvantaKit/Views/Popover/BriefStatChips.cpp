#include "Views/Popover/BriefStatChips.h"

#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"

#include <algorithm>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal chipRowSpacing = 6;
constexpr qreal innerSpacing = 4;
constexpr qreal statChipPaddingX = 8;
constexpr qreal statChipPaddingY = 2;
constexpr qreal symbolSize = 9;

QFont chipTextFont()
{
    return Theme::font(11, QFont::Medium);
}

qreal chipWidth(const MorningBriefCardContent::Chip &chip)
{
    return statChipPaddingX + Glyph::frame(chip.symbol, symbolSize).width() + innerSpacing +
           QFontMetricsF(chipTextFont()).horizontalAdvance(chip.text) + statChipPaddingX;
}

qreal chipHeight()
{
    return std::max(QFontMetricsF(chipTextFont()).height(), Glyph::symbolSide(symbolSize)) + 2 * statChipPaddingY;
}
} // namespace

BriefStatChips::BriefStatChips(DayStats stats, QWidget *parent) : QWidget(parent), m_stats(std::move(stats))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    describe();
}

qreal BriefStatChips::rowWidth(bool includeFree) const
{
    const auto chips = MorningBriefCardContent::chips(m_stats, includeFree);
    qreal width = 0;
    for (const auto &chip : chips)
        width += chipWidth(chip);
    return width + chipRowSpacing * std::max<qsizetype>(0, chips.size() - 1);
}

bool BriefStatChips::fitsFreeRow() const
{
    return rowWidth(true) <= width();
}

QList<MorningBriefCardContent::Chip> BriefStatChips::shownChips() const
{
    return MorningBriefCardContent::chips(m_stats, fitsFreeRow());
}

void BriefStatChips::describe()
{
    QStringList texts;
    for (const auto &chip : shownChips())
        texts.append(chip.text);
    setAccessibleName(texts.join(QStringLiteral(", ")));
}

void BriefStatChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    describe();
}

QSize BriefStatChips::sizeHint() const
{
    return {int(std::ceil(rowWidth(true))), int(std::ceil(chipHeight()))};
}

QSize BriefStatChips::minimumSizeHint() const
{
    // The card may be narrower than either row: the row is then cut at the edge.
    return {0, int(std::ceil(chipHeight()))};
}

void BriefStatChips::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    const QFont font = chipTextFont();
    const qreal height = chipHeight();
    qreal x = 0;
    for (const auto &chip : shownChips()) {
        const qreal width = chipWidth(chip);
        const QRectF box(x, (this->height() - height) / 2, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::Color::label, 0.06));
        painter.drawRoundedRect(box, height / 2, height / 2);
        const QSizeF symbol = Glyph::frame(chip.symbol, symbolSize);
        const QRectF symbolBox(box.left() + statChipPaddingX, box.center().y() - symbol.height() / 2, symbol.width(),
                               symbol.height());
        const QColor tint = theme.color(chip.tint == MorningBriefCardContent::Tint::orange ? Theme::Color::orange
                                                                                           : Theme::Color::secondaryLabel);
        Glyph::paint(painter, chip.symbol, symbolBox, symbolSize, tint);
        painter.setFont(font);
        painter.setPen(theme.color(Theme::Color::secondaryLabel));
        painter.drawText(QRectF(symbolBox.right() + innerSpacing, box.top(), width, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, chip.text);
        x += width + chipRowSpacing;
    }
}
