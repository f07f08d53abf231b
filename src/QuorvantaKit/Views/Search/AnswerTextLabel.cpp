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
    m_shown.at = -1;
    m_hints.at = -1;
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
    for (Wrapping *wrapping : {&m_shown, &m_hints}) {
        wrapping->layout.setText(shown);
        wrapping->layout.setFont(font());
        wrapping->layout.setTextOption(option);
        wrapping->layout.setCacheEnabled(true);
    }
    m_prepared = true;
}

QSize AnswerTextLabel::wrappedSize(Wrapping &wrapping, int width) const
{
    prepare();
    width = std::max(0, width);
    if (width == wrapping.at)
        return wrapping.size;
    // Lines sit on whole pixels, one leading apart, as a label places them.
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = -leading;
    qreal widest = 0;
    QTextLayout &layout = wrapping.layout;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += leading;
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    wrapping.at = width;
    wrapping.size = QRectF(0, 0, widest, std::max<qreal>(height, 0)).toAlignedRect().size();
    return wrapping.size;
}

int AnswerTextLabel::unwrappedHeight(const Wrapping &wrapping) const
{
    const QTextLayout &layout = wrapping.layout;
    // Unwrapped, each paragraph is one line as tall as the tallest ascent
    // and descent among its wrapped lines; paragraphs end at a line separator.
    const QString shown = layout.text();
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = -leading;
    qreal ascent = 0;
    qreal descent = 0;
    bool open = false;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        ascent = open ? std::max(ascent, line.ascent()) : line.ascent();
        descent = open ? std::max(descent, line.descent()) : line.descent();
        open = true;
        const int end = line.textStart() + line.textLength();
        const bool last = i + 1 == layout.lineCount();
        if (last || (end > 0 && end <= shown.size() && shown.at(end - 1) == QChar::LineSeparator)) {
            height += leading;
            height = std::ceil(height);
            height += ascent + descent;
            open = false;
        }
    }
    return QRectF(0, 0, 1, std::max<qreal>(height, 0)).toAlignedRect().height();
}

QSize AnswerTextLabel::sizeForWidth(Wrapping &wrapping, int width) const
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
        text = wrappedSize(wrapping, tried);
        if (text.height() < 4 * metrics.lineSpacing() && text.width() > tried / 2)
            text = wrappedSize(wrapping, tried / 2);
        if (text.height() < 2 * metrics.lineSpacing() && text.width() > tried / 4)
            text = wrappedSize(wrapping, tried / 4);
    } else {
        text = wrappedSize(wrapping, width - horizontal);
    }
    return (text + QSize(horizontal, vertical)).expandedTo(minimumSize());
}

int AnswerTextLabel::heightForWidth(int width) const
{
    prepare();
    const auto cached = m_heights.constFind(width);
    if (cached != m_heights.cend())
        return *cached;
    const int height = sizeForWidth(m_shown, width).height();
    m_heights.insert(width, height);
    return height;
}

QSize AnswerTextLabel::sizeHint() const
{
    prepare();
    ensurePolished();
    if (!m_sizeHint)
        m_sizeHint = sizeForWidth(m_hints, -1);
    return *m_sizeHint;
}

QSize AnswerTextLabel::minimumSizeHint() const
{
    prepare();
    ensurePolished();
    if (!m_minimumSizeHint) {
        const QSize hint = sizeHint();
        // One unwrapped line high, the longest word wide. Both come from the
        // text wrapped at every word, which saves shaping a long text again.
        QSize minimum = sizeForWidth(m_hints, 0);
        const QMargins margins = contentsMargins();
        const int vertical = margins.top() + margins.bottom() + 2 * margin();
        minimum.setHeight(std::max(unwrappedHeight(m_hints) + vertical, minimumSize().height()));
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
    wrappedSize(m_shown, area.width());
    const QTextLayout &layout = m_shown.layout;
    QPainter painter(this);
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(palette().color(foregroundRole()));
    const QRectF exposed = QRectF(event->rect()).translated(-area.topLeft());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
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
