#include "Views/Editor/NoteEditor.h"

#include "Models/NoteDiff.h"
#include "Presentation/NoteStyle.h"
#include "Presentation/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

constexpr qreal fontSize = 13;
constexpr qreal lineSpacing = 2.5;

// Colours the user's ranges of each block as layout formats: the document's
// own formats, and so its undo history, are never touched.
class UserRunHighlighter final : public QSyntaxHighlighter {
public:
    UserRunHighlighter(const QList<NoteDocumentText::Range> *ranges, QTextDocument *document)
        : QSyntaxHighlighter(document), m_ranges(ranges)
    {
    }

protected:
    void highlightBlock(const QString &text) override
    {
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + static_cast<int>(text.size());
        QTextCharFormat user;
        user.setForeground(NoteStyle::userColor());
        // Ranges are in order: find the first that may reach this block.
        auto it = std::lower_bound(m_ranges->cbegin(), m_ranges->cend(), blockStart,
                                   [](const NoteDocumentText::Range &range, int position) { return range.end() <= position; });
        for (; it != m_ranges->cend() && it->start < blockEnd; ++it) {
            const int start = std::max(it->start, blockStart);
            const int end = std::min(it->end(), blockEnd);
            if (end > start)
                setFormat(start - blockStart, end - start, user);
        }
    }

private:
    const QList<NoteDocumentText::Range> *m_ranges;
};

QString documentText(const QTextDocument *document)
{
    return NoteDocumentText::fromDocument(document->toRawText());
}

} // namespace

NoteEditor::NoteEditor(const QString &text, const QString &base, std::function<void()> onCommit,
                       std::shared_ptr<Async::Clock> clock, QWidget *parent)
    : QTextEdit(parent), m_base(base), m_onCommit(std::move(onCommit)), m_clock(std::move(clock))
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_InputMethodEnabled);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(tr("Note"));

    // Connected before the highlighter, so the ranges have followed an edit
    // by the time the changed block is coloured.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) { documentChanged(); });
    m_highlighter = new UserRunHighlighter(&m_userRanges, document());
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        applyBaseLook();
        m_highlighter->rehighlight();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &NoteEditor::endEditing);
    qApp->installEventFilter(this);

    applyBaseLook();
    m_settingText = true;
    setPlainText(NoteDocumentText::toDocument(text));
    m_text = documentText(document());
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(block);
    document()->clearUndoRedoStacks();
    m_settingText = false;
    restyle();

    // Once in its window: take the keyboard, caret after the last character.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_ended)
                return;
            if (window())
                setFocus(Qt::OtherFocusReason);
            QTextCursor cursor = textCursor();
            cursor.setPosition(NoteDocumentText::endPosition(m_text));
            setTextCursor(cursor);
        },
        Qt::QueuedConnection);
}

NoteEditor::~NoteEditor()
{
    cancelRestyle();
    qApp->removeEventFilter(this);
}

void NoteEditor::applyBaseLook()
{
    setFont(Theme::font(fontSize));
    QPalette look = palette();
    const QColor label = Theme::shared().color(Theme::Color::label);
    look.setColor(QPalette::Text, label);
    look.setColor(QPalette::Base, Qt::transparent);
    setPalette(look);
}

void NoteEditor::setText(const QString &text)
{
    const QString incoming = NoteDocumentText::toDocument(text);
    if (incoming == m_text)
        return;
    m_settingText = true;
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.insertText(incoming);
    m_text = documentText(document());
    m_settingText = false;
    cancelRestyle();
    restyle();
}

void NoteEditor::documentChanged()
{
    const QString now = documentText(document());
    if (now == m_text)
        return;
    const NoteDocumentText::Edit edit = NoteDocumentText::change(m_text, now);
    m_userRanges = NoteDocumentText::afterEdit(m_userRanges, edit.position, edit.removed, edit.added);
    m_text = now;
    if (m_settingText)
        return;
    emit textEdited(m_text);
    scheduleRestyle();
}

void NoteEditor::restyle()
{
    const QTextCursor selection = textCursor();
    const int scroll = verticalScrollBar()->value();
    m_userRanges = NoteDocumentText::userRanges(NoteDiff::segments(m_base, m_text));
    m_highlighter->rehighlight();
    setTextCursor(selection);
    verticalScrollBar()->setValue(scroll);
    emit restyled();
}

void NoteEditor::scheduleRestyle()
{
    cancelRestyle();
    m_restyleToken = Async::CancelToken();
    m_restylePending = true;
    Async::startVoid(restyleAfterPause(QPointer<NoteEditor>(this), m_clock, m_restyleToken));
}

void NoteEditor::cancelRestyle()
{
    m_restyleToken.cancel();
    m_restylePending = false;
}

QCoro::Task<void> NoteEditor::restyleAfterPause(QPointer<NoteEditor> editor, std::shared_ptr<Async::Clock> clock,
                                                Async::CancelToken token)
{
    try {
        co_await clock->sleep(restyleDelay, token);
    } catch (...) {
    }
    if (token.isCancelled() || !editor)
        co_return;
    // Composed input is not text yet: wait for the next pause after it.
    if (!editor->m_preedit.isEmpty()) {
        editor->scheduleRestyle();
        co_return;
    }
    editor->m_restylePending = false;
    editor->restyle();
}

void NoteEditor::commitPreedit()
{
    if (m_preedit.isEmpty())
        return;
    // The input method commits its own composition when it can; when it
    // cannot (or there is none), the composed text is taken as typed.
    QGuiApplication::inputMethod()->commit();
    if (m_preedit.isEmpty())
        return;
    QInputMethodEvent commit;
    commit.setCommitString(m_preedit);
    inputMethodEvent(&commit);
}

void NoteEditor::endEditing()
{
    if (m_ended)
        return;
    commitPreedit();
    m_ended = true;
    qApp->removeEventFilter(this);
    if (m_restylePending) {
        cancelRestyle();
        restyle();
    }
    if (hasFocus())
        clearFocus();
    if (m_onCommit)
        m_onCommit();
}

bool NoteEditor::event(QEvent *event)
{
    // Escape belongs to the editor: no shortcut of the window takes it.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void NoteEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        endEditing();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool NoteEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && !m_ended && hasFocus()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        auto *target = qobject_cast<QWidget *>(watched);
        const bool button = press->button() == Qt::LeftButton || press->button() == Qt::RightButton;
        if (button && target && target->window() == window() && target != this && target != viewport() &&
            !isAncestorOf(target)) {
            // Ends editing; the click goes on to its target.
            endEditing();
        }
    }
    return false;
}

void NoteEditor::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // The editor's own context menu takes the focus for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        endEditing();
}

void NoteEditor::hideEvent(QHideEvent *event)
{
    endEditing();
    QTextEdit::hideEvent(event);
}

void NoteEditor::inputMethodEvent(QInputMethodEvent *event)
{
    m_preedit = event->preeditString();
    QTextEdit::inputMethodEvent(event);
}

void NoteEditor::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    updateGeometry();
}

void NoteEditor::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        insertPlainText(NoteDocumentText::toDocument(source->text()));
}

int NoteEditor::heightForWidth(int width) const
{
    qreal height = 0;
    if (width == viewport()->width() && document()->textWidth() == width) {
        height = document()->size().height();
    } else {
        std::unique_ptr<QTextDocument> measure(document()->clone());
        measure->setTextWidth(width);
        height = measure->size().height();
    }
    return std::max(minimumHeight, static_cast<int>(std::ceil(height)));
}

QSize NoteEditor::sizeHint() const
{
    return {defaultWidth, heightForWidth(defaultWidth)};
}

QSize NoteEditor::minimumSizeHint() const
{
    return {0, minimumHeight};
}
