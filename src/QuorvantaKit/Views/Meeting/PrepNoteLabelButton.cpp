/*
 * A button whose words are shown by a child label, while the panel, mark and focus ring are
 * painted by the button itself. textX() gives the left edge of the text to the size hints,
 * heightForWidth() and resizeEvent(), so measuring and placing agree; paintEvent() draws the mark
 * in the space this leaves.
 */
#include "Views/Meeting/PrepNoteLabelButton.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/Glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal markSpacing = 6;
} // namespace

PrepNoteLabelButton::PrepNoteLabelButton(const QString &text, std::optional<qreal> markSize, int inset, bool background,
                                         std::optional<QColor> textColor, QWidget *parent)
    : HoverButton(parent), m_label(ClampedText::meetingLine(text, Theme::font(12), Theme::Color::secondaryLabel, 2, this)),
      m_markSize(markSize), m_inset(inset), m_background(background)
{
    // paintEvent() does not draw this text; the label shows it.
    setText(text);
    setAccessibleName(text);
    if (textColor)
        m_label->setFixedColor(*textColor);
    // Mouse events over the label reach the button, whose hitButton() accepts its whole rectangle.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal PrepNoteLabelButton::textX() const
{
    // With an inset of 12 and a mark 10.4 wide, the text starts at 12 + 10.4 + 6 = 28.4, which
    // callers round up to 29. Without a mark it starts at the inset.
    return m_inset + (m_markSize ? Glyph::frame(u"kavri"_symbol, *m_markSize).width() + markSpacing : 0);
}

QSize PrepNoteLabelButton::sizeHint() const
{
    const QSize text = m_label->sizeHint();
    return {int(std::ceil(textX())) + text.width() + m_inset, text.height() + 2 * m_inset};
}

QSize PrepNoteLabelButton::minimumSizeHint() const
{
    const QSize text = m_label->minimumSizeHint();
    return {int(std::ceil(textX())) + text.width() + m_inset, text.height() + 2 * m_inset};
}

int PrepNoteLabelButton::heightForWidth(int width) const
{
    // At least one pixel is left for the text, even when the width is smaller than the mark and
    // insets together.
    return m_label->heightForWidth(std::max(1, width - int(std::ceil(textX())) - m_inset)) + 2 * m_inset;
}

void PrepNoteLabelButton::resizeEvent(QResizeEvent *)
{
    const int x = int(std::ceil(textX()));
    // The same width as in heightForWidth(), so the label's height plus two insets matches the
    // height reported to the layout.
    const int w = std::max(1, width() - x - m_inset);
    m_label->setGeometry(x, m_inset, w, m_label->heightForWidth(w));
}

void PrepNoteLabelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (m_background) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::Color::controlBackground, isHighlighted() ? 0.8 : 0.55));
        painter.drawPath(shape);
    }
    if (m_markSize) {
        // With an inset of 12, a line height of 15 and a frame 10 high, the line's middle is at
        // 19.5 and the mark's top at 14.5.
        const QSizeF frame = Glyph::frame(u"kavri"_symbol, *m_markSize);
        // The mark sits on the first line of text.
        const qreal lineMid = m_inset + QFontMetricsF(Theme::font(12)).height() / 2;
        Glyph::paint(painter, u"kavri"_symbol, QRectF(QPointF(m_inset, lineMid - frame.height() / 2), frame), *m_markSize,
                     theme.color(Theme::Color::accent));
    }
    paintFocusRing(painter, shape);
}
