#include "Views/Search/AnswerTextLabel.h"

#include <QEvent>

AnswerTextLabel::AnswerTextLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(text);
}

int AnswerTextLabel::heightForWidth(int width) const
{
    const auto cached = m_heights.constFind(width);
    if (cached != m_heights.cend())
        return *cached;
    const int height = QLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

void AnswerTextLabel::changeEvent(QEvent *event)
{
    // The text's measure changes with the font and the style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.clear();
    QLabel::changeEvent(event);
}
