/*
 * Paints a section's header row by hand and reports clicks to the caller's toggle. setTitle(),
 * setCount() and setExpanded() store the new value and then call refresh(), which renews the
 * tooltip, the accessible texts, the layout request and the picture. sizeHint(), minimumSizeHint()
 * and paintEvent() add up the same margins and gaps, so a change to one has to be made in the
 * others. The trailing widget is a real child, placed by resizeEvent(); everything else is drawn.
 */
#include "Views/Shared/DisclosureHeader.h"

#include "Presentation/DisclosureHeaderContent.h"
#include "Presentation/Motion.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/DisclosureAccessible.h"
#include "Views/Shared/Glyph.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal margin = 8;
constexpr qreal headerSpacing = 8;
constexpr qreal headerChevronFrame = 12;
constexpr qreal minSpacer = 4;
constexpr qreal headerMinHeight = 28;
constexpr qreal badgePaddingX = 6;
constexpr qreal badgePaddingY = 1;

QFont headerTitleFont()
{
    return Theme::font(12, QFont::DemiBold);
}

QFont headerCountFont()
{
    return Theme::font(11, QFont::DemiBold);
}

qreal badgeWidth(qint64 count)
{
    return QFontMetricsF(headerCountFont()).horizontalAdvance(DisclosureHeaderContent::countText(count)) + 2 * badgePaddingX;
}
} // namespace

DisclosureHeader::DisclosureHeader(const QString &title, qint64 count, bool expanded, std::function<void()> toggle,
                                   QWidget *trailing, QWidget *parent)
    : HoverButton(parent), m_count(count), m_expanded(expanded),
      m_chevronDegrees(DisclosureHeaderContent::chevronDegrees(expanded)), m_trailing(trailing)
{
    // Has to be registered before assistive technology first asks for this button's interface, or
    // Qt would build its standard one.
    DisclosureAccessible::install();
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_trailing) {
        m_trailing->setParent(this);
        // Clicks on the trailing view belong to the header.
        m_trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // An empty function is not connected, since calling it would throw.
    if (toggle)
        connect(this, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    refresh();
}

void DisclosureHeader::setTitle(const QString &title)
{
    setText(title);
    refresh();
}

void DisclosureHeader::setCount(qint64 count)
{
    m_count = count;
    refresh();
}

void DisclosureHeader::setExpanded(bool expanded)
{
    // The comparison comes before the assignment, and the announcement last, so that a listener
    // that asks for the state at once gets the new one. Setting the same value again announces
    // nothing.
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    m_chevronDegrees = DisclosureHeaderContent::chevronDegrees(expanded);
    refresh();
    if (changed)
        DisclosureAccessible::announce(this);
}

void DisclosureHeader::turnTo(bool expanded)
{
    // Sets the end state first, so under reduced motion the chevron is already where it belongs.
    // Otherwise the animation moves it back to the opposite end and turns it from there, from 0 to
    // 90 degrees on opening.
    setExpanded(expanded);
    const auto curve = Motion::springUnlessReduced();
    if (!curve)
        return;
    auto *turn = new QVariantAnimation(this);
    turn->setStartValue(DisclosureHeaderContent::chevronDegrees(!expanded));
    turn->setEndValue(DisclosureHeaderContent::chevronDegrees(expanded));
    turn->setDuration(curve->durationMs);
    turn->setEasingCurve(curve->easing);
    connect(turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &degrees) { setChevronDegrees(degrees.toReal()); });
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

void DisclosureHeader::setChevronDegrees(qreal degrees)
{
    m_chevronDegrees = degrees;
    update();
}

// 12 + 8 + title + 8 + badge, so 28 plus the widths of title and badge. The outer margins are left
// to the callers.
qreal DisclosureHeader::leadingWidth(const QString &title) const
{
    return headerChevronFrame + headerSpacing + QFontMetricsF(headerTitleFont()).horizontalAdvance(title) + headerSpacing + badgeWidth(m_count);
}

QSize DisclosureHeader::sizeHint() const
{
    qreal width = margin * 2 + leadingWidth(text()) + minSpacer;
    qreal height = headerMinHeight;
    if (m_trailing) {
        const QSize trailing = m_trailing->sizeHint();
        width += trailing.width();
        height = std::max<qreal>(height, trailing.height());
    }
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize DisclosureHeader::minimumSizeHint() const
{
    // The title may shrink to an ellipsis; chevron, badge and trailing view stay whole.
    qreal width = margin * 2 + leadingWidth(QStringLiteral("…")) + minSpacer;
    if (m_trailing)
        width += m_trailing->sizeHint().width();
    return {int(std::ceil(width)), sizeHint().height()};
}

void DisclosureHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    const QRectF row = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Theme::Color::label, DisclosureHeaderContent::backgroundOpacity(isHighlighted())));
    painter.drawRoundedRect(row, 8, 8);
    QPainterPath ring;
    // The radius shrinks with the inset, 8 - 0.75 = 7.25, so the ring runs parallel to the row's
    // corners.
    ring.addRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 7.25, 7.25);
    paintFocusRing(painter, ring);

    const QColor secondary = theme.color(Theme::Color::secondaryLabel);
    qreal x = margin;
    // The chevron turns about its own centre.
    const QRectF chevron(x, 0, headerChevronFrame, row.height());
    painter.save();
    painter.translate(chevron.center());
    painter.rotate(m_chevronDegrees);
    painter.translate(-chevron.center());
    Glyph::paint(painter, u"chevron.right"_symbol, chevron, 10, secondary);
    painter.restore();
    x += headerChevronFrame + headerSpacing;

    const qreal trailingWidth = m_trailing ? m_trailing->width() : 0;
    // What is left for the title after the fixed parts. With a row of 300, a badge of 20 and a
    // trailing view of 40, x is 28 here and the room is 300 - 8 - 28 - 8 - 20 - 4 - 40 = 192.
    const qreal titleRoom = row.width() - margin - x - headerSpacing - badgeWidth(m_count) - minSpacer - trailingWidth;
    const QFontMetricsF metrics(headerTitleFont());
    // In a row narrower than its fixed parts the room turns negative and is held at 0.
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, titleRoom));
    painter.setFont(headerTitleFont());
    painter.setPen(secondary);
    painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(title) + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    // The badge follows the shortened title as drawn, not the full one.
    x += metrics.horizontalAdvance(title) + headerSpacing;

    const QFontMetricsF countMetrics(headerCountFont());
    const QRectF badge(x, (row.height() - countMetrics.height()) / 2 - badgePaddingY, badgeWidth(m_count),
                       countMetrics.height() + 2 * badgePaddingY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Theme::Color::label, 0.08));
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setFont(headerCountFont());
    painter.setPen(secondary);
    painter.drawText(badge, Qt::AlignCenter, DisclosureHeaderContent::countText(m_count));
}

void DisclosureHeader::resizeEvent(QResizeEvent *event)
{
    HoverButton::resizeEvent(event);
    // m_trailing is a QPointer, so it turns null when the view is deleted elsewhere, and the row
    // goes on without it.
    if (m_trailing) {
        const QSize size = m_trailing->sizeHint().boundedTo(QSize(width(), height()));
        m_trailing->setGeometry(int(width() - margin - size.width()), (height() - size.height()) / 2, size.width(),
                                size.height());
    }
}

void DisclosureHeader::changeEvent(QEvent *event)
{
    // The tooltip text is asked for anew; the title stays as the caller last set it.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    HoverButton::changeEvent(event);
}

void DisclosureHeader::refresh()
{
    const QString tip = DisclosureHeaderContent::tooltip(m_expanded);
    setToolTip(tip);
    setAccessibleName(text());
    setAccessibleDescription(tip);
    updateGeometry();
    update();
}
