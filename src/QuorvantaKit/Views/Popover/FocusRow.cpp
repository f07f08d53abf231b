/*
 * Puts a fixed-width time column beside a wrapping text and makes the pair one button. Both
 * children let mouse events through, so a click on either lands on the row, which hands the
 * meeting's ID to the callback. The size methods repeat the layout's arithmetic by hand, so they
 * must follow any change to how the row is laid out.
 */
#include "Views/Popover/FocusRow.h"

#include "Presentation/MorningBriefCardContent.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/PlainToolTip.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int timeWidth = 64;
constexpr int focusSpacing = 8;
constexpr int marginX = 6;
constexpr int marginY = 4;
} // namespace

FocusRow::FocusRow(DailyBrief::Focus item, std::function<void(const QString &)> onOpen, QWidget *parent)
    : HoverButton(parent), m_item(std::move(item))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(marginX, marginY, marginX, marginY);
    row->setSpacing(focusSpacing);
    m_time = new ClampedText(MorningBriefCardContent::focusTime(m_item), Theme::font(11, QFont::DemiBold),
                             Theme::Color::orange, 1, 0, this);
    m_time->setFixedWidth(timeWidth);
    m_text = new ClampedText(m_item.text, Theme::font(12), Theme::Color::label, 2, 0, this);
    m_text->setToolTip(PlainToolTip::from(m_item.text));
    row->addWidget(m_time, 0, Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
    for (QWidget *child : {static_cast<QWidget *>(m_time), static_cast<QWidget *>(m_text)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth, since the text's line count depends on the width
    // it gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const bool opens = MorningBriefCardContent::focusOpens(m_item);
    setEnabled(opens);
    setToolTip(PlainToolTip::from(MorningBriefCardContent::focusHelp(m_item)));
    setAccessibleName(m_item.text);
    setAccessibleDescription(MorningBriefCardContent::focusHelp(m_item));
    if (!opens)
        setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this, onOpen = std::move(onOpen)] {
        // An item without a meeting or an empty callback makes the click do nothing.
        if (m_item.meetingID && onOpen)
            onOpen(*m_item.meetingID);
    });
}

qreal FocusRow::highlightOpacity() const
{
    // The condition groups as highlighted and tied to a meeting, so a row that opens nothing stays
    // plain under the pointer.
    return isHighlighted() && m_item.meetingID ? 0.06 : 0;
}

int FocusRow::heightForWidth(int width) const
{
    // A row 300 wide leaves 300 - 12 - 64 - 8 = 216 for the text. If that text is 32 high and the
    // time 14, the row is 32 + 8 = 40 high.
    const int textWidth = width - 2 * marginX - timeWidth - focusSpacing;
    return std::max(m_text->heightForWidth(textWidth), m_time->heightForWidth(timeWidth)) + 2 * marginY;
}

QSize FocusRow::sizeHint() const
{
    const int width = 2 * marginX + timeWidth + focusSpacing + m_text->sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize FocusRow::minimumSizeHint() const
{
    return {2 * marginX + timeWidth + focusSpacing + m_text->minimumSizeHint().width(), heightForWidth(sizeHint().width())};
}

void FocusRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    if (const qreal opacity = highlightOpacity(); opacity > 0)
        painter.fillPath(shape, Theme::shared().color(Theme::Color::label, opacity));
    paintFocusRing(painter, shape);
}
