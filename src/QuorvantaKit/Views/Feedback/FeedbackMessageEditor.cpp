/*
 * Offers pasted and dropped data to a callback first and inserts the plain text of what it
 * declines. Both ways end in insertFromMimeData(), where m_dropping tells a drop from a paste. The
 * field's background is painted by hand under the text.
 */
#include "Views/Feedback/FeedbackMessageEditor.h"

#include "Presentation/Theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

FeedbackMessageEditor::FeedbackMessageEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of typing a tab character, which the tab order set
    // by FeedbackView relies on.
    setTabChangesFocus(true);
    setFont(Theme::font(13));
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(6);
    setAccessibleName(tr("Message"));
    // The rounded field is drawn in paintEvent; nothing fills the corners.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

bool FeedbackMessageEditor::canInsertFromMimeData(const QMimeData *source) const
{
    // Files and images are claimed here although the text can't hold them; otherwise the base
    // class would not pass them on to insertFromMimeData().
    return source && (source->hasUrls() || source->hasImage() || QPlainTextEdit::canInsertFromMimeData(source));
}

void FeedbackMessageEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    if (m_takeImages && m_takeImages(source, m_dropping ? QStringLiteral("drop") : QStringLiteral("paste")))
        return;
    // Only ever plain text: no rich text, no pictures in the message.
    if (source->hasText())
        insertPlainText(source->text());
}

void FeedbackMessageEditor::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && (event->mimeData()->hasUrls() || event->mimeData()->hasImage())) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void FeedbackMessageEditor::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && (event->mimeData()->hasUrls() || event->mimeData()->hasImage())) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void FeedbackMessageEditor::dropEvent(QDropEvent *event)
{
    // Stays set during the base call, which comes back through insertFromMimeData(). A drop
    // declined here is offered to the taker a second time there, so a taker must change nothing
    // when it returns false.
    m_dropping = true;
    if (m_takeImages && event->mimeData() && m_takeImages(event->mimeData(), QStringLiteral("drop"))) {
        m_dropping = false;
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dropEvent(event);
    m_dropping = false;
}

void FeedbackMessageEditor::paintEvent(QPaintEvent *event)
{
    // The rounded field with its faint outline, drawn under the text.
    {
        // The enclosing braces end this painter before the base class opens its own on the
        // viewport: a paint device takes one painter at a time.
        const Theme &theme = Theme::shared();
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        painter.fillPath(shape, theme.color(Theme::Color::controlBackground));
        QColor stroke = theme.color(Theme::Color::label);
        stroke.setAlphaF(hasFocus() ? 0.35 : 0.12);
        painter.setPen(QPen(hasFocus() ? theme.color(Theme::Color::accent) : stroke, 1));
        painter.drawPath(shape);
    }
    QPlainTextEdit::paintEvent(event);
}
