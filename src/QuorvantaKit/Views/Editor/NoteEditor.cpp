#include "Views/Editor/NoteEditor.h"

#include "Models/NoteDiff.h"
#include "Presentation/NoteStyle.h"
#include "Presentation/PastedHtml.h"
#include "Presentation/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {

constexpr qreal editorFontSize = 13;
constexpr qreal editorLineSpacing = 2.5;
// Above this many characters a text is measured only at the width it is laid out at.
constexpr int longText = 10'000;

// The user colour's format runs over one block, in the block's own positions.
QList<QTextLayout::FormatRange> userRuns(const QList<NoteDocumentText::Range> &ranges, int blockStart, int blockEnd,
                                         const QTextCharFormat &user)
{
    QList<QTextLayout::FormatRange> runs;
    // Ranges are in order: find the first that may reach this block.
    auto it = std::lower_bound(ranges.cbegin(), ranges.cend(), blockStart,
                               [](const NoteDocumentText::Range &range, int position) { return range.end() <= position; });
    for (; it != ranges.cend() && it->start < blockEnd; ++it) {
        const int start = std::max(it->start, blockStart);
        const int end = std::min(it->end(), blockEnd);
        if (end > start)
            runs.append({start - blockStart, end - start, user});
    }
    return runs;
}

QTextCharFormat userFormat()
{
    QTextCharFormat user;
    user.setForeground(NoteStyle::userColor());
    return user;
}

// Colours the user's ranges of each block the document has just changed, as
// layout formats: the document's own formats, and so its undo history, are
// never touched.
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
        for (const QTextLayout::FormatRange &run :
             userRuns(*m_ranges, blockStart, blockStart + static_cast<int>(text.size()), userFormat()))
            setFormat(run.start, run.length, run.format);
    }

private:
    const QList<NoteDocumentText::Range> *m_ranges;
};

// The document's text between two positions, as the note holds it.
QString textBetween(QTextDocument *document, int from, int to)
{
    if (to <= from)
        return {};
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return NoteDocumentText::fromDocument(cursor.selectedText());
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

    // The user's runs of the text as it will stand in the document, found
    // before it goes in: the highlighter colours each block once, as it
    // arrives. The note shown read-only a moment ago measured the same pair.
    const QString initial = NoteDocumentText::toDocument(text);
    m_unshaped = NoteStyle::drawnUnshaped(initial);
    m_userRanges = NoteStyle::cachedAttributed(m_base, initial).userRanges;
    // Connected before the highlighter, so the ranges have followed an edit
    // by the time the changed block is coloured.
    connect(document(), &QTextDocument::contentsChange, this, &NoteEditor::documentChanged);
    m_highlighter = new UserRunHighlighter(&m_userRanges, document());
    // Its own first pass, run now on the still empty document: the text
    // below is coloured as it goes in, in one layout pass.
    m_highlighter->rehighlight();
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        applyBaseLook();
        recolour({{0, static_cast<int>(m_text.size())}});
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &NoteEditor::endEditing);
    connect(this, &QTextEdit::cursorPositionChanged, this, &NoteEditor::scheduleReveal);
    qApp->installEventFilter(this);

    applyBaseLook();
    m_settingText = true;
    QTextCursor insert(document());
    insert.beginEditBlock();
    QTextBlockFormat block;
    block.setLineHeight(editorLineSpacing, QTextBlockFormat::LineDistanceHeight);
    insert.setBlockFormat(block);
    insert.insertText(initial);
    insert.endEditBlock();
    document()->clearUndoRedoStacks();
    m_settingText = false;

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
    // The note's own font for its length, as the note is drawn when not edited.
    const QFont font = Theme::font(editorFontSize);
    setFont(m_unshaped ? NoteStyle::unshapedFont(font) : font);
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
    m_settingText = false;
    cancelRestyle();
    restyle();
}

void NoteEditor::documentChanged(int from, int removed, int added)
{
    QTextDocument *doc = document();
    // The document ends in a paragraph separator of its own that is not text.
    const int newLength = std::max(0, doc->characterCount() - 1);
    const int oldLength = static_cast<int>(m_text.size());
    // The window the document reports, held to both texts' ends; a window that
    // does not hold the whole change in length is widened to everything.
    int start = std::clamp(from, 0, std::min(oldLength, newLength));
    int oldEnd = std::clamp(from + removed, start, oldLength);
    int newEnd = std::clamp(from + added, start, newLength);
    if (oldLength - oldEnd != newLength - newEnd) {
        start = 0;
        oldEnd = oldLength;
        newEnd = newLength;
    }
    const QString inserted = textBetween(doc, start, newEnd);
    // Where the text changed inside the window: its common start and end.
    const NoteDocumentText::Edit edit = NoteDocumentText::change(m_text.mid(start, oldEnd - start), inserted);
    // Formats only (a block's format, the input method's composition): no text changed.
    if (edit.removed == 0 && edit.added == 0)
        return;
    m_text.replace(start + edit.position, edit.removed, inserted.mid(edit.position, edit.added));
    if (m_settingText)
        return;
    m_userRanges = NoteDocumentText::afterEdit(m_userRanges, start + edit.position, edit.removed, edit.added);
    emit textEdited(m_text);
    scheduleRestyle();
}

void NoteEditor::restyle()
{
    QList<NoteDocumentText::Range> ranges = NoteDocumentText::userRanges(NoteDiff::segments(m_base, m_text));
    const QList<NoteDocumentText::Range> changed = NoteDocumentText::changedSpans(m_userRanges, ranges);
    m_userRanges = std::move(ranges);
    recolour(changed);
    emit restyled();
}

void NoteEditor::recolour(const QList<NoteDocumentText::Range> &spans)
{
    QTextDocument *doc = document();
    const QTextCharFormat user = userFormat();
    int dirtyFrom = -1;
    int dirtyTo = -1;
    int lastBlock = -1;
    for (const NoteDocumentText::Range &span : spans) {
        const int spanEnd = std::max(span.end(), span.start + 1);
        for (QTextBlock block = doc->findBlock(span.start); block.isValid() && block.position() < spanEnd;
             block = block.next()) {
            if (block.blockNumber() <= lastBlock)
                continue;
            lastBlock = block.blockNumber();
            QTextLayout *layout = block.layout();
            if (!layout)
                continue;
            // A block with composed input keeps the input method's own formats.
            if (!layout->preeditAreaText().isEmpty()) {
                m_highlighter->rehighlightBlock(block);
                continue;
            }
            const int blockStart = block.position();
            layout->setFormats(userRuns(m_userRanges, blockStart, blockStart + block.length() - 1, user));
            if (dirtyFrom < 0)
                dirtyFrom = blockStart;
            dirtyTo = blockStart + block.length();
        }
    }
    // One layout pass over the blocks recoloured, not one per block.
    if (dirtyFrom >= 0)
        doc->markContentsDirty(dirtyFrom, dirtyTo - dirtyFrom);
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

void NoteEditor::endEveryEditor()
{
    QList<QPointer<NoteEditor>> editors;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *editor = qobject_cast<NoteEditor *>(widget))
            editors.push_back(editor);
    // An editor's commit may remove others (its card rebuilt): each is looked at once it is its turn.
    for (const QPointer<NoteEditor> &editor : editors)
        if (editor)
            editor->endEditing();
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
    // Shift+Return breaks the line as Return does: a note holds plain line
    // feeds, never the text engine's own line separator.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), event->count());
        QTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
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
    // The viewport's new size. Text already laid out at its new width (the
    // width it was told before it was placed) is not laid out again; nor,
    // while the editor is being placed, at a width it passes through on the
    // way (the layouts around place it before a scroll bar they then show).
    const bool widthChanged = event->oldSize().width() != event->size().width();
    const bool laidOut = qFuzzyCompare(document()->textWidth(), qreal(event->size().width()));
    const bool passing = m_placing && std::abs(event->size().width() - m_laidOutWidth) <= m_placingSlack;
    if (widthChanged && (laidOut || passing)) {
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QTextEdit::resizeEvent(&sameWidth);
        if (!laidOut)
            settleWidthLater();
    } else {
        QTextEdit::resizeEvent(event);
        if (widthChanged)
            m_laidOutWidth = event->size().width();
    }
    updateGeometry();
    // Placed or grown: the caret may have moved on the screen.
    scheduleReveal();
}

void NoteEditor::settleWidthLater()
{
    if (m_settleQueued)
        return;
    m_settleQueued = true;
    // A timer fires once the events the placement posted have all run.
    QTimer::singleShot(1, this, [this] {
        m_settleQueued = false;
        m_placing = false;
        const int width = viewport()->width();
        if (!qFuzzyCompare(document()->textWidth(), qreal(width))) {
            m_laidOutWidth = width;
            document()->setTextWidth(width);
            updateGeometry();
        }
    });
}

bool NoteEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return source && (source->hasText() || source->hasHtml());
}

void NoteEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    QString text;
    if (source->hasText() && !source->text().isEmpty())
        text = source->text();
    else if (source->hasHtml())
        // Styled text without a plain form: its text, without the styles and
        // without loading anything the HTML names.
        text = PastedHtml::text(source->html());
    if (text.isEmpty())
        return;
    // A paste that makes the note long, or brings a long one text that needs
    // shaping, changes its font before the text goes in: the old text is laid
    // out again, the new one once. Typing never changes it back while editing
    // (each deletion would lay it all out again).
    const QString pasted = NoteDocumentText::toDocument(text);
    const bool unshaped = m_unshaped ? !NoteStyle::needsShaping(pasted) : NoteStyle::drawnUnshaped(m_text + pasted);
    if (unshaped != m_unshaped) {
        m_unshaped = unshaped;
        applyBaseLook();
    }
    insertPlainText(pasted);
}

void NoteEditor::setTextWidthHint(int width, const QScrollArea *area)
{
    if (width <= 0 || isVisible())
        return;
    // A text sure to be taller than the scrolling area around it brings up
    // its scroll bar, which takes its width from the editor's.
    m_placingSlack = 0;
    if (area && area->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !area->verticalScrollBar()->isVisible()) {
        m_placingSlack = area->verticalScrollBar()->sizeHint().width();
        const QFontMetricsF metrics(font());
        const qreal lineWidth = std::max(1.0, metrics.averageCharWidth());
        const qreal perLine = std::max(1.0, std::floor(width / lineWidth));
        qreal lines = 0;
        for (const QStringView paragraph : QStringView(m_text).split(QLatin1Char('\n')))
            lines += std::max(1.0, std::ceil(qreal(paragraph.size()) / perLine));
        if (lines * (metrics.lineSpacing() + editorLineSpacing) > 2 * area->viewport()->height())
            width -= m_placingSlack;
    }
    // Laid out once at the width it will have, rather than again when placed.
    m_laidOutWidth = width;
    m_placing = true;
    document()->setTextWidth(width);
    settleWidthLater();
}

int NoteEditor::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    if (qFuzzyCompare(doc->textWidth(), qreal(width)))
        return std::max(minimumHeight, static_cast<int>(std::ceil(doc->size().height())));
    // Another width than the one laid out (the layouts around ask for the
    // width beside a scroll bar, or before the editor is placed). A long
    // text answers with its laid-out height: a scroll bar's width changes it
    // by a few lines, which decides nothing, and laying out a second copy of
    // a long note at every line break would stall typing.
    if (m_laidOutWidth > 0 && doc->characterCount() > longText)
        return std::max(minimumHeight, static_cast<int>(std::ceil(doc->size().height())));
    // A short one is measured on a copy, once per width and text.
    if (m_measuredRevision != doc->revision()) {
        m_measured.clear();
        m_measuredRevision = doc->revision();
    }
    if (const auto known = m_measured.constFind(width); known != m_measured.cend())
        return *known;
    std::unique_ptr<QTextDocument> measure(doc->clone());
    measure->setTextWidth(width);
    const int height = std::max(minimumHeight, static_cast<int>(std::ceil(measure->size().height())));
    m_measured.insert(width, height);
    return height;
}

void NoteEditor::scheduleReveal()
{
    if (m_revealQueued || m_ended)
        return;
    m_revealQueued = true;
    // After the layouts the change asked for, so the caret is where it is drawn.
    QMetaObject::invokeMethod(this, &NoteEditor::revealCaret, Qt::QueuedConnection);
}

void NoteEditor::revealCaret()
{
    m_revealQueued = false;
    if (m_ended)
        return;
    // The nearest scrolling area around the editor shows the caret with a
    // line's margin, as a text editor keeps its caret in view.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this))
            continue;
        const QRect caret = cursorRect();
        const QPoint centre = viewport()->mapTo(area->widget(), caret.center());
        area->ensureVisible(centre.x(), centre.y(), 0, caret.height() / 2 + caret.height());
        return;
    }
}

QSize NoteEditor::sizeHint() const
{
    // The width the text is laid out at, once it has one.
    const int laidOut = static_cast<int>(document()->textWidth());
    const int width = m_laidOutWidth > 0 && laidOut > 0 ? laidOut : defaultWidth;
    return {width, heightForWidth(width)};
}

QSize NoteEditor::minimumSizeHint() const
{
    return {0, minimumHeight};
}
