#include "Views/Search/AnswerTextLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

#include <cmath>

AnswerTextLabel::AnswerTextLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(text);
}

void AnswerTextLabel::forget() const
{
    m_prepared = false;
    m_wrappedAt = -1;
    m_heights.clear();
    m_sizeHint.reset();
    m_minimumSizeHint.reset();
}

void AnswerTextLabel::prepare() const
{
    const QString source = text();
    if (m_prepared && source.constData() == m_preparedFrom.constData())
        return;
    forget();
    m_preparedFrom = source;
    // The same rewriting a label applies to plain text: a line feed breaks
    // the line, a carriage return reads as a space, tabs stop every eight x's.
    QString shown = source;
    for (QChar &c : shown) {
        if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\r')
            c = u' ';
    }
    const QFontMetricsF metrics(font());
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask));
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WordWrap);
    option.setTabStopDistance(qRound(metrics.horizontalAdvance(u'x') * 8.0));
    m_layout.setText(shown);
    m_layout.setFont(font());
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_prepared = true;
}

QSize AnswerTextLabel::wrappedSize(int width) const
{
    prepare();
    width = std::max(0, width);
    if (width == m_wrappedAt)
        return m_wrappedSize;
    // Lines sit on whole pixels, one leading apart, as a label places them.
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = -leading;
    qreal widest = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        height += leading;
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout.endLayout();
    m_wrappedAt = width;
    m_wrappedSize = QRectF(0, 0, widest, std::max<qreal>(height, 0)).toAlignedRect().size();
    return m_wrappedSize;
}

QSize AnswerTextLabel::sizeForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int horizontal = margins.left() + margins.right() + 2 * margin();
    const int vertical = margins.top() + margins.bottom() + 2 * margin();
    QSize text;
    if (width < 0) {
        // Left to itself, a label wraps at eighty average characters and, for
        // a short text, tries half and a quarter of that.
        const QFontMetrics metrics(font());
        const int tried = std::min(metrics.averageCharWidth() * 80, maximumWidth()) - horizontal;
        text = wrappedSize(tried);
        if (text.height() < 4 * metrics.lineSpacing() && text.width() > tried / 2)
            text = wrappedSize(tried / 2);
        if (text.height() < 2 * metrics.lineSpacing() && text.width() > tried / 4)
            text = wrappedSize(tried / 4);
    } else {
        text = wrappedSize(width - horizontal);
    }
    return (text + QSize(horizontal, vertical)).expandedTo(minimumSize());
}

int AnswerTextLabel::heightForWidth(int width) const
{
    prepare();
    const auto cached = m_heights.constFind(width);
    if (cached != m_heights.cend())
        return *cached;
    const int height = sizeForWidth(width).height();
    m_heights.insert(width, height);
    return height;
}

QSize AnswerTextLabel::sizeHint() const
{
    prepare();
    ensurePolished();
    if (!m_sizeHint)
        m_sizeHint = sizeForWidth(-1);
    return *m_sizeHint;
}

QSize AnswerTextLabel::minimumSizeHint() const
{
    prepare();
    ensurePolished();
    if (!m_minimumSizeHint) {
        const QSize hint = sizeHint();
        // One unwrapped line high, the longest word wide.
        QSize minimum(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
        minimum.setHeight(std::min(minimum.height(), hint.height()));
        m_minimumSizeHint = minimum;
    }
    return *m_minimumSizeHint;
}

void AnswerTextLabel::paintEvent(QPaintEvent *event)
{
    // A label takes links by the mouse unless told otherwise, which plain
    // text has none of; only selection needs the label's own drawing.
    if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) {
        QLabel::paintEvent(event);
        return;
    }
    QRect area = contentsRect();
    area.adjust(margin(), margin(), -margin(), -margin());
    wrappedSize(area.width());
    QPainter painter(this);
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(palette().color(foregroundRole()));
    const QRectF exposed = QRectF(event->rect()).translated(-area.topLeft());
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const QRectF box = line.rect();
        if (box.top() > exposed.bottom())
            break;
        if (box.bottom() >= exposed.top())
            line.draw(&painter, area.topLeft());
    }
}

void AnswerTextLabel::changeEvent(QEvent *event)
{
    // The text's measure changes with the font, the style and the direction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange)
        forget();
    QLabel::changeEvent(event);
}
