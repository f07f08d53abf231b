#pragma once

#include "Models/NoteEdit.h"
#include "Support/Async.h"
#include "Views/Editor/NoteEditor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class NoteTextView;
class QPushButton;
class TextEditingKey;

// A prep note shown and edited in place. Read-only it shows the note
// collapsed to `collapsedLines` with More/Less when long, the user's own
// passages in the user colour; a click opens the editor. While editing, the
// whole text goes to `onSave` 0.8 s after the last change, and once more when
// editing ends; the view then returns to its read-only form. The `editing`
// property (and the text-editing key it is given) says a note is being edited.
//
// Nothing typed is lost: editing also ends, saving first, when the window
// hides, the application quits, or the view is destroyed.
class EditableNote final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool editing READ isEditing NOTIFY editingChanged)
public:
    static constexpr std::chrono::milliseconds autosaveDelay{800};

    EditableNote(const QString &base, const std::optional<NoteEdit> &edit, int collapsedLines,
                 const QString &placeholder, std::function<void(const QString &)> onSave,
                 std::shared_ptr<Async::Clock> clock = Async::Clock::system(), QWidget *parent = nullptr);
    ~EditableNote() override;

    // The owner's newer values (a regenerated note, the stored edit).
    void setBase(const QString &base);
    void setEdit(const std::optional<NoteEdit> &edit);
    // The key of the view root this note reports its editing to.
    void setTextEditingKey(TextEditingKey *key);
    // The clock of the autosave's pause (and of an editor opened from now on).
    void setClock(std::shared_ptr<Async::Clock> clock);

    bool isEditing() const { return m_editing; }
    bool isExpanded() const { return m_expanded; }
    // The text shown read-only: the edit's when there is one, else the base.
    QString displayedText() const;
    QString draft() const { return m_draft; }
    NoteEditor *editor() const { return m_editor; }
    NoteTextView *noteView() const { return m_note; }
    NoteTextView *placeholderView() const { return m_placeholder; }
    QPushButton *moreButton() const { return m_more; }

    // Opens the editor on the displayed text (what a click does).
    void beginEditing();
    // Ends editing: cancels a pending autosave and saves the draft.
    void commit();

signals:
    void editingChanged(bool editing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<void> autosaveAfterPause(QPointer<EditableNote> note, std::shared_ptr<Async::Clock> clock,
                                                Async::CancelToken token, QString text);
    void draftChanged(const QString &text);
    void setEditing(bool editing);
    void toggleExpanded();
    void refresh();

    QString m_base;
    std::optional<NoteEdit> m_edit;
    int m_collapsedLines;
    std::function<void(const QString &)> m_onSave;
    std::shared_ptr<Async::Clock> m_clock;
    QPointer<TextEditingKey> m_key;

    bool m_editing = false;
    bool m_expanded = false;
    QString m_draft;
    std::optional<Async::CancelToken> m_autosave;

    NoteTextView *m_note = nullptr;
    NoteTextView *m_placeholder = nullptr;
    QPushButton *m_more = nullptr;
    QWidget *m_editorBox = nullptr;
    QPointer<NoteEditor> m_editor;
};
