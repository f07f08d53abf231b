/*
 * Draws an upper-cased title and, if set, a count to its right. The size hint and the paint event
 * measure with the same two fonts and the same gap, so a change to one must be made in the other
 * or the count is cut off or misplaced.
 */
#include "Views/Shared/SectionLabel.h"

#include "Presentation/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal sectionSpacing = 4;

QFont sectionTitleFont()
{
    QFont font = Theme::font(10, QFont::DemiBold);
    // The extra 0.6 pixels per letter widen the title, so it has to be measured with this font
    // too.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

QFont sectionCountFont()
{
    return Theme::font(10, QFont::DemiBold);
}
} // namespace

SectionLabel::SectionLabel(const QString &title, std::optional<qint64> count, QWidget *parent)
    : QWidget(parent), m_title(title), m_count(count)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Both places are filled in one call, so a title that itself contains "%2" is not filled in
    // with the count.
    setAccessibleName(m_count ? QStringLiteral("%1 %2").arg(shownTitle(), countText()) : shownTitle());
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SectionLabel::setCount(std::optional<qint64> count)
{
    // A new count can change the width as well as the picture, hence both the layout request and
    // the repaint below.
    m_count = count;
    setAccessibleName(m_count ? QStringLiteral("%1 %2").arg(shownTitle(), countText()) : shownTitle());
    updateGeometry();
    update();
}

QString SectionLabel::shownTitle() const
{
    return m_title.toUpper();
}

QString SectionLabel::countText() const
{
    return m_count ? QString::number(*m_count) : QString();
}

QSize SectionLabel::sizeHint() const
{
    const QFontMetricsF title(sectionTitleFont());
    qreal width = title.horizontalAdvance(shownTitle());
    // A title 40.3 wide with a count 6.2 wide needs 40.3 + 4 + 6.2 = 50.5, which is rounded up to
    // 51.
    if (m_count)
        width += sectionSpacing + QFontMetricsF(sectionCountFont()).horizontalAdvance(countText());
    return {int(std::ceil(width)), int(std::ceil(title.height()))};
}

void SectionLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Theme::shared().color(Theme::Color::secondaryLabel));
    painter.setFont(sectionTitleFont());
    const QFontMetricsF metrics(sectionTitleFont());
    const qreal titleWidth = metrics.horizontalAdvance(shownTitle());
    const QRectF area = QRectF(rect());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    if (m_count) {
        painter.setFont(sectionCountFont());
        painter.drawText(area.adjusted(titleWidth + sectionSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, countText());
    }
}
