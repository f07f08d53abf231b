/*
 * Swaps a note between a read-only view, a placeholder and an inline editor, and hands the typed
 * text to a save callback. One flag, m_editing, steers it: refresh() derives from it and the
 * displayed text which child is visible, so state is changed first and refresh() called after.
 * Opening creates a fresh NoteEditor inside a padded box; each change it reports restarts a
 * cancellable pause that ends in a save. Closing goes through commit(), which the editor calls
 * back into once its own ending has run, so that function is entered twice when the close starts
 * here.
 */
#include "Views/Editor/EditableNote.h"

#include "Presentation/EditableNoteContent.h"
#include "Presentation/NoteStyle.h"
#include "Presentation/TextEditingKey.h"
#include "Presentation/Theme.h"
#include "Views/Editor/NoteEditor.h"
#include "Views/Editor/NoteTextView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Serves both as the box's margin and in the width hint of beginEditing(); the two must agree, or
// the editor's text is laid out at one width and placed at another.
constexpr int editorPadding = 4;
constexpr qreal noteCornerRadius = 6;

} // namespace

EditableNote::EditableNote(const QString &base, const std::optional<NoteEdit> &edit, int collapsedLines,
                           const QString &placeholder, std::function<void(const QString &)> onSave,
                           std::shared_ptr<Async::Clock> clock, QWidget *parent)
    : QWidget(parent), m_base(base), m_edit(edit), m_collapsedLines(collapsedLines), m_onSave(std::move(onSave)),
      m_clock(std::move(clock))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_note = new NoteTextView(NoteTextView::Kind::note, this);
    m_placeholder = new NoteTextView(NoteTextView::Kind::placeholder, this);
    m_placeholder->setStyled({placeholder, {}});
    m_placeholder->setAccessibleName(placeholder);

    m_editorBox = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(m_editorBox);
    boxLayout->setContentsMargins(editorPadding, editorPadding, editorPadding, editorPadding);
    m_editorBox->hide();

    m_more = new QPushButton(this);
    m_more->setFlat(true);
    m_more->setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click leaves no focus ring behind.
    m_more->setFocusPolicy(Qt::TabFocus);
    m_more->setFont(Theme::font(12, QFont::DemiBold));
    m_more->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 4px; text-align: left; }"));

    layout->addWidget(m_note);
    layout->addWidget(m_placeholder);
    layout->addWidget(m_editorBox);
    layout->addWidget(m_more, 0, Qt::AlignLeft);

    connect(m_note, &NoteTextView::activated, this, &EditableNote::beginEditing);
    connect(m_placeholder, &NoteTextView::activated, this, &EditableNote::beginEditing);
    connect(m_more, &QPushButton::clicked, this, &EditableNote::toggleExpanded);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        refresh();
        update();
    });
    refresh();
}

EditableNote::~EditableNote()
{
    // The editor's text is saved before the view and its editor go.
    if (m_editing)
        commit();
    // m_key is a QPointer, so a key destroyed before this note reads as null here.
    if (m_key)
        m_key->contribute(this, false);
}

QString EditableNote::displayedText() const
{
    return EditableNoteContent::displayed(m_base, m_edit);
}

void EditableNote::setBase(const QString &base)
{
    // An open editor gets the new base too, while the draft stays as typed.
    m_base = base;
    if (m_editor)
        m_editor->setBase(base);
    refresh();
}

void EditableNote::setEdit(const std::optional<NoteEdit> &edit)
{
    // The open editor is not told, so an owner may store an autosaved text and pass it back here
    // without disturbing what is being typed.
    m_edit = edit;
    refresh();
}

void EditableNote::setTextEditingKey(TextEditingKey *key)
{
    // Withdrawn from the old key before the new one is taken, so a note switched in mid-edit does
    // not stay reported as editing on the old one.
    if (m_key)
        m_key->contribute(this, false);
    m_key = key;
    if (m_key)
        m_key->contribute(this, m_editing);
}

void EditableNote::setClock(std::shared_ptr<Async::Clock> clock)
{
    // A null clock is ignored and the current one kept. A pause already running holds its own
    // pointer to the clock it started with.
    if (clock)
        m_clock = std::move(clock);
}

void EditableNote::refresh()
{
    using P = EditableNoteContent::Presentation;
    const QString shown = displayedText();
    const P presentation = EditableNoteContent::presentation(m_editing, shown);
    m_note->setVisible(presentation == P::note);
    m_placeholder->setVisible(presentation == P::placeholder);
    m_editorBox->setVisible(presentation == P::editor);
    const bool isLong = EditableNoteContent::isLong(shown, m_collapsedLines);
    m_more->setVisible(presentation == P::note && isLong);
    m_more->setText(m_expanded ? tr("Less") : tr("More"));
    QPalette look = m_more->palette();
    look.setColor(QPalette::ButtonText, Theme::shared().color(Theme::Color::accent));
    m_more->setPalette(look);
    if (presentation == P::note) {
        m_note->setStyled(m_edit ? NoteStyle::cachedAttributed(m_base, m_edit->text) : NoteStyle::Styled{m_base, {}});
        m_note->setLineLimit(m_expanded ? 0 : m_collapsedLines);
    }
    updateGeometry();
    update();
}

void EditableNote::toggleExpanded()
{
    // The height change is immediate; the popover's own resizing animates
    // (and does not under reduced motion).
    m_expanded = !m_expanded;
    refresh();
}

void EditableNote::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    // Set before the key and the signal are told, so a listener that reads isEditing() or calls
    // commit() sees the new state.
    m_editing = editing;
    if (m_key)
        m_key->contribute(this, editing);
    emit editingChanged(editing);
}

void EditableNote::beginEditing()
{
    if (m_editing)
        return;
    m_draft = displayedText();
    m_editor = new NoteEditor(m_draft, m_base, [this] { commit(); }, m_clock, m_editorBox);
    // The editor takes the note's place, inside the box's padding (once the
    // note has been laid out where it is shown).
    if (isVisible()) {
        const QScrollArea *area = nullptr;
        for (QWidget *up = parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea *>(up);
        // Must come before refresh() shows the box, because the editor ignores the hint once
        // visible. A note 400 wide gives 400 - 2 * 4 = 392.
        m_editor->setTextWidthHint(width() - 2 * editorPadding, area);
    }
    m_editorBox->layout()->addWidget(m_editor);
    connect(m_editor, &NoteEditor::textEdited, this, &EditableNote::draftChanged);
    setEditing(true);
    refresh();
}

void EditableNote::draftChanged(const QString &text)
{
    m_draft = text;
    if (m_autosave)
        m_autosave->cancel();
    // Each change gets its own token, so cancelling the earlier pause leaves the new one alone.
    // With changes at 0 and 500 ms, the first pause is dropped and the save comes at 1300 ms.
    m_autosave = Async::CancelToken();
    Async::startVoid(autosaveAfterPause(QPointer<EditableNote>(this), m_clock, *m_autosave, text));
}

// Static, with its arguments taken by value, because the note can be destroyed during the sleep:
// the coroutine then owns all it needs, and the QPointer tells whether the note is still there.
QCoro::Task<void> EditableNote::autosaveAfterPause(QPointer<EditableNote> note, std::shared_ptr<Async::Clock> clock,
                                                   Async::CancelToken token, QString text)
{
    try {
        co_await clock->sleep(autosaveDelay, token);
    } catch (...) {
    }
    // An exception from the sleep is swallowed above, so the token alone decides whether the pause
    // was cancelled.
    if (token.isCancelled() || !note)
        co_return;
    // Cleared before the callback, so a commit() made from inside it finds no pending autosave to
    // cancel.
    note->m_autosave.reset();
    if (note->m_onSave)
        note->m_onSave(text);
}

void EditableNote::commit()
{
    if (!m_editing)
        return;
    // The editor's own ending (composed input committed, restyle run) comes
    // first; it calls back here once, with editing still on.
    if (m_editor && !m_editor->hasEnded()) {
        m_editor->endEditing();
        return;
    }
    if (m_editor)
        m_draft = m_editor->text();
    // Turned off before the teardown: a commit() reached again from a listener or from hiding the
    // editor returns at the first check.
    setEditing(false);
    // Composed input committed by the editor's ending counts as a change and may have started a
    // new pause just now; left running, it would save the same text again.
    if (m_autosave) {
        m_autosave->cancel();
        m_autosave.reset();
    }
    const QString text = m_draft;
    if (m_editor) {
        m_editor->hide();
        // Deletion is deferred because this usually runs inside the editor's own endEditing(),
        // whose frames are still on the stack.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    refresh();
    // Runs last, with the editor detached and the view read-only, so the owner can answer with
    // setEdit(). It is called even when the text was not changed.
    if (m_onSave)
        m_onSave(text);
}

void EditableNote::paintEvent(QPaintEvent *)
{
    if (!m_editing || !m_editorBox->isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    const QRectF box = QRectF(m_editorBox->geometry());
    QPainterPath fill;
    fill.addRoundedRect(box, noteCornerRadius, noteCornerRadius);
    painter.fillPath(fill, theme.color(Theme::Color::label, 0.04));
    // Stroked inside the border.
    QPainterPath ring;
    // A pen 1 wide spreads half a unit to each side of its path, so the path is inset by 0.5: for
    // a box from 0 to 100 it runs from 0.5 to 99.5 and the stroke ends at the box's edge. The
    // radius shrinks alike, from 6 to 5.5, to keep the corners concentric.
    ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), noteCornerRadius - 0.5, noteCornerRadius - 0.5);
    painter.strokePath(ring, QPen(theme.color(Theme::Color::accent, 0.45), 1));
}
