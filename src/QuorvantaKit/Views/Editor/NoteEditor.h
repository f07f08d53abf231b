#pragma once

#include "Presentation/NoteDocumentText.h"
#include "Support/Async.h"

#include <QHash>
#include <QTextEdit>

#include <functional>
#include <memory>

class QScrollArea;
class QSyntaxHighlighter;

// The in-place editor of a note: plain text only (styled text pastes as its
// text; Shift+Return breaks the line as Return does), undo and redo, no smart
// substitutions, as tall as its laid-out text and never scrolling itself:
// the scrolling area around it keeps the caret in view. The user's own
// passages are drawn in the user colour: typed text at once, and the whole
// text re-measured against the generated note 0.25 s after typing pauses
// (never while an input method is composing), recolouring only the lines
// whose colours changed. A long note is laid out once per text and width. Escape, a click
// elsewhere in the window, the window losing focus or hiding, and the
// application quitting end editing; `onCommit` runs exactly once then, after
// any half-composed input has been committed into the text.
class NoteEditor final : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 19;
    static constexpr int defaultWidth = 280;
    static constexpr std::chrono::milliseconds restyleDelay{250};

    NoteEditor(const QString &text, const QString &base, std::function<void()> onCommit,
               std::shared_ptr<Async::Clock> clock = Async::Clock::system(), QWidget *parent = nullptr);
    ~NoteEditor() override;

    // The text being edited, without any input still being composed.
    QString text() const { return m_text; }
    // Replaces the text when it differs and restyles at once; an equal text
    // leaves the text, its selection and its undo history alone.
    void setText(const QString &text);
    // The generated note the text is measured against, from the next restyle on.
    void setBase(const QString &base) { m_base = base; }
    void setOnCommit(std::function<void()> onCommit) { m_onCommit = std::move(onCommit); }

    // The document ranges drawn in the user colour now.
    QList<NoteDocumentText::Range> userRanges() const { return m_userRanges; }
    bool isRestylePending() const { return m_restylePending; }
    bool hasEnded() const { return m_ended; }
    // The input still being composed by an input method (not in `text`).
    QString preedit() const { return m_preedit; }

    // Ends editing: commits composed input, runs a pending restyle, and calls
    // `onCommit` (once; later calls do nothing).
    void endEditing();
    // Ends editing in every editor of the application (the app is ending).
    static void endEveryEditor();
    // Re-measures the text against the base and colours the user's runs.
    void restyle();

    // The width the editor will take where it is placed, known before it is
    // laid out, and the scrolling area it will be shown in: the text is laid
    // out once, at that width.
    void setTextWidthHint(int width, const QScrollArea *area = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The text changed (typing, pasting, undo); not sent by setText.
    void textEdited(const QString &text);
    // A restyle ran.
    void restyled();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    // Pastes plain text: a clipboard's text, or the text of styled text that has no plain form.
    void insertFromMimeData(const QMimeData *source) override;

private:
    static QCoro::Task<void> restyleAfterPause(QPointer<NoteEditor> editor, std::shared_ptr<Async::Clock> clock,
                                               Async::CancelToken token);
    void documentChanged(int from, int removed, int added);
    // Colours the blocks that hold these spans by the user's ranges, in one layout pass.
    void recolour(const QList<NoteDocumentText::Range> &spans);
    void scheduleRestyle();
    void scheduleReveal();
    void revealCaret();
    // Once the placement has settled, lays the text out at the width the editor has, if it differs.
    void settleWidthLater();
    void cancelRestyle();
    void applyBaseLook();
    void commitPreedit();

    QString m_text;
    QString m_base;
    std::function<void()> m_onCommit;
    std::shared_ptr<Async::Clock> m_clock;
    QList<NoteDocumentText::Range> m_userRanges;
    QSyntaxHighlighter *m_highlighter = nullptr;
    Async::CancelToken m_restyleToken;
    bool m_restylePending = false;
    bool m_ended = false;
    bool m_settingText = false;
    bool m_revealQueued = false;
    // Drawn without glyph shaping, as a long note is.
    bool m_unshaped = false;
    QString m_preedit;
    // Heights measured at widths other than the laid-out one, for one revision of the text.
    mutable QHash<int, int> m_measured;
    mutable int m_measuredRevision = -1;
    // The width the text is laid out at (told or placed); 0 before either.
    int m_laidOutWidth = 0;
    // Between the width told and the placement's end, widths a scroll bar's
    // width (the slack) away from the one told lay nothing out.
    bool m_placing = false;
    int m_placingSlack = 0;
    bool m_settleQueued = false;
};
