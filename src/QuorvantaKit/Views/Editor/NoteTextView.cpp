/*
 * Draws a note or a placeholder as wrapped text and turns a click, Return, Enter or Space into a
 * signal. The setters and theme or font changes drop the cached layout; the next height query or
 * paint builds it again through laidOut(), which has layOut() break the lines. Heights are kept by
 * text width, which is the widget's width less the padding on both sides. The cache is filled from
 * const methods, so it is mutable, and any change to what the layout depends on has to go through
 * forgetLayout().
 */
#include "Views/Editor/NoteTextView.h"

#include "Presentation/Theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int textPadding = 4;
constexpr qreal textLineSpacing = 2.5;
constexpr qreal textCornerRadius = 6;

QFont noteTextFont(NoteTextView::Kind kind)
{
    return Theme::font(kind == NoteTextView::Kind::placeholder ? 12 : 13);
}

} // namespace

NoteTextView::NoteTextView(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (kind == Kind::note) {
        setObjectName(QStringLiteral("noteText"));
        setToolTip(tr("Click to edit — your changes are kept when the note is refreshed"));
    }
    // The user colour is part of the layout's formats.
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        forgetLayout();
        update();
    });
}

// Drops the heights together with the layout: with the layout alone gone, heightForWidth() would
// go on answering from m_heights for the old text. Repainting and updateGeometry() are left to the
// caller.
void NoteTextView::forgetLayout()
{
    m_layout.reset();
    m_layoutWidth = -1;
    m_heights.clear();
}

void NoteTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        forgetLayout();
    QWidget::changeEvent(event);
}

void NoteTextView::setStyled(const NoteStyle::Styled &styled)
{
    // An equal value keeps the layout, so setting the same note again costs no line breaking.
    if (styled == m_styled)
        return;
    m_styled = styled;
    // Goes before updateGeometry(), so that the height asked for next is measured on the new text.
    forgetLayout();
    setAccessibleName(styled.text);
    updateGeometry();
    update();
}

void NoteTextView::setLineLimit(int lines)
{
    if (lines == m_lineLimit)
        return;
    m_lineLimit = lines;
    forgetLayout();
    updateGeometry();
    update();
}

void NoteTextView::layOut(QTextLayout &layout, int width, int *height, int *lines, bool allLines) const
{
    // Line breaks of the note become line separators: one layout, same positions.
    QString text = m_styled.text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(NoteStyle::noteFont(noteTextFont(m_kind), text));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    if (m_kind == Kind::note)
        layout.setFormats(m_styled.formats());
    qreal y = 0;
    int shown = 0;
    int all = 0;
    layout.beginLayout();
    for (;;) {
        // Past the limit nothing more is drawn: the rest is not laid out.
        if (m_lineLimit > 0 && shown >= m_lineLimit && !allLines)
            break;
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A widget narrower than its padding asks for a negative width (5 - 8 = -3), hence the
        // floor of 1.
        line.setLineWidth(std::max(1, width));
        ++all;
        if (m_lineLimit > 0 && all > m_lineLimit) {
            // A line past the limit is counted but moved far out of view, and adds nothing to the
            // height.
            line.setPosition(QPointF(0, -10000));
            continue;
        }
        // Spacing goes between lines, so n lines have n - 1 gaps.
        if (shown > 0)
            y += textLineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++shown;
    }
    layout.endLayout();
    if (height)
        *height = static_cast<int>(std::ceil(y));
    if (lines)
        *lines = all;
}

// The reference holds until the next call with another width or the next forgetLayout(), both of
// which destroy the layout.
const QTextLayout &NoteTextView::laidOut(int width, int *height) const
{
    if (!m_layout || m_layoutWidth != width) {
        m_layout = std::make_unique<QTextLayout>();
        layOut(*m_layout, width, &m_layoutHeight, nullptr);
        m_layoutWidth = width;
        m_heights.insert(width, m_layoutHeight);
    }
    if (height)
        *height = m_layoutHeight;
    return *m_layout;
}

int NoteTextView::lineCount() const
{
    // Uses a layout of its own, as the cached one stops at the limit. Each call breaks the whole
    // text again.
    QTextLayout layout;
    int lines = 0;
    layOut(layout, width() - 2 * textPadding, nullptr, &lines, true);
    return lines;
}

int NoteTextView::heightForWidth(int width) const
{
    const int textWidth = width - 2 * textPadding;
    if (const auto known = m_heights.constFind(textWidth); known != m_heights.cend())
        return *known + 2 * textPadding;
    int height = 0;
    // The current width goes through the cached layout, which the next paint reuses. Other widths
    // are measured on a temporary one, so that a query doesn't throw away the layout being
    // painted.
    if (textWidth == this->width() - 2 * textPadding) {
        laidOut(textWidth, &height);
    } else {
        QTextLayout layout;
        layOut(layout, textWidth, &height, nullptr);
        // A handful of widths at most are asked for while a layout settles.
        if (m_heights.size() > 8)
            m_heights.clear();
        m_heights.insert(textWidth, height);
    }
    return height + 2 * textPadding;
}

QSize NoteTextView::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 280;
    return {280, heightForWidth(width)};
}

QSize NoteTextView::minimumSizeHint() const
{
    return {0, heightForWidth(std::max(width(), 1))};
}

void NoteTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    if (m_kind == Kind::note && m_hovering) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), textCornerRadius, textCornerRadius);
        painter.fillPath(shape, theme.color(Theme::Color::label, 0.04));
    }
    if (hasFocus()) {
        QPainterPath ring;
        // Half a pixel inwards keeps the 1-pixel stroke inside the widget.
        ring.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), textCornerRadius, textCornerRadius);
        painter.strokePath(ring, QPen(theme.color(Theme::Color::accent, 0.6), 1));
    }
    const QTextLayout &layout = laidOut(width() - 2 * textPadding, nullptr);
    painter.setPen(theme.color(m_kind == Kind::placeholder ? Theme::Color::tertiaryLabel : Theme::Color::label));
    // With a padding of 4 the clip starts 3 pixels from the top and bottom, one pixel beyond the
    // text.
    painter.setClipRect(rect().adjusted(0, textPadding - 1, 0, -textPadding + 1));
    layout.draw(&painter, QPointF(textPadding, textPadding));
}

void NoteTextView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
    emit hoveringChanged(hovering);
}

void NoteTextView::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void NoteTextView::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void NoteTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Goes before the signal, so that a slot of activated() finds the highlight already off.
        setHovering(false);
        emit activated();
        return;
    }
    QWidget::mousePressEvent(event);
}

void NoteTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NoteTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size hints depend on the current width, so a new width may need another height.
    updateGeometry();
}
