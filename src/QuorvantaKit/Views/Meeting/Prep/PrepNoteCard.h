#pragma once

#include "App/BriefItem.h"
#include "App/PrepState.h"
#include "Models/Meeting.h"
#include "Models/NoteEdit.h"
#include "Presentation/PrepNoteCardContent.h"
#include "Presentation/TextEditingKey.h"
#include "Support/Async.h"
#include "Views/Editor/EditableNote.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppModel;
class BrowserOpener;
class CopyButton;
class IconButton;
class LoadingPlaceholder;
class PeopleBriefList;
class PillButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RatingButtons;
class SeparatedLine;
class SinceLastView;
class SourcesList;
class UnsavedNoteNotice;

// The full view of one meeting's prep note: a header (the AI mark, "PREP
// NOTE" and, for a ready note, rating, share, copy and regenerate), the
// content of the note's state (not configured, no note, loading, failed,
// ready with the editable note, recap, sources line, sources and warnings)
// and the people briefs. The note, the user's edit, the regeneration failure
// and the briefs are always the model's current ones; the note editor lives
// on while its content does, so an update never interrupts typing.
class PrepNoteCard : public QWidget {
    Q_OBJECT
public:
    PrepNoteCard(AppModel &model, const Meeting &meeting, const std::optional<PrepState> &state,
                 const std::optional<std::vector<BriefItem>> &people, bool hasKavriKey,
                 std::function<void(bool force)> onGenerate, std::function<void()> openSettings,
                 std::shared_ptr<BrowserOpener> browser = {}, QWidget *parent = nullptr);
    ~PrepNoteCard() override;

    // The owner's newer values.
    void setMeeting(const Meeting &meeting);
    void setState(const std::optional<PrepState> &state);
    void setPeople(const std::optional<std::vector<BriefItem>> &people);
    void setHasKavriKey(bool hasKavriKey);
    // The key of the view root that every note editor of this card reports
    // its editing to.
    void setTextEditingKey(TextEditingKey *key);
    // The clock of the rating context's "now" and of the note editor (the real one unless set).
    void setClock(std::shared_ptr<Async::Clock> clock);

    PrepNoteCardContent::Kind kind() const { return m_kind; }
    std::optional<NoteEdit> edit() const;
    // What copy and share hand on now.
    QString sharedText() const;

    // The parts, for tests and the screenshot harness; null where not shown.
    QWidget *headerButtons() const { return m_headerButtons; }
    RatingButtons *ratingButtons() const { return m_rating; }
    IconButton *shareButton() const { return m_share; }
    CopyButton *copyButton() const { return m_copy; }
    IconButton *regenerateButton() const { return m_regenerate; }
    EditableNote *note() const { return m_editor; }
    PillButton *actionButton() const { return m_action; }
    QLabel *notice() const { return m_notice; }
    QLabel *failureNotice() const { return m_failure; }
    SeparatedLine *sourcesLine() const { return m_sourcesLine; }
    SinceLastView *sinceLast() const { return m_sinceLast; }
    SourcesList *sources() const { return m_sources; }
    QWidget *warnings() const { return m_warnings; }
    QPushButton *accountsButton() const { return m_accounts; }
    LoadingPlaceholder *placeholder() const { return m_placeholder; }
    // The line under the note while its edit is not on disk; null where no note is edited.
    UnsavedNoteNotice *unsavedNotice() const { return m_unsavedNotice; }
    PeopleBriefList *people() const { return m_people; }
    // The content's children in order (the note editor, the "Generate" button, ...).
    QList<QWidget *> contentOrder() const;

signals:
    // Share asked for the share window with the meeting, the text to share
    // (the user's edit when there is one) and the recap's text.
    void shareRequested(const Meeting &meeting, const QString &note, const std::optional<QString> &sinceLast);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void buildContent();
    void updateContent();
    void updateHeader();
    void updatePeople();
    void share();
    void openAccounts();
    std::function<void(const QString &)> save(const QString &base);
    const PrepNote *readyNote() const;

    // What the current note editor saves against.
    struct SaveTarget {
        Meeting meeting;
        QString base;
        // The account generation the editor was opened under.
        quint64 generation = 0;
    };
    std::shared_ptr<SaveTarget> m_saveTarget;

    AppModel &m_model;
    Meeting m_meeting;
    std::optional<PrepState> m_state;
    std::optional<std::vector<BriefItem>> m_peopleItems;
    bool m_hasKavriKey;
    std::function<void(bool)> m_onGenerate;
    std::function<void()> m_openSettings;
    std::shared_ptr<BrowserOpener> m_browser;
    std::shared_ptr<Async::Clock> m_clock = Async::Clock::system();
    QPointer<TextEditingKey> m_editingKey;

    PrepNoteCardContent::Kind m_kind;
    bool m_built = false;
    QVBoxLayout *m_layout;
    QLabel *m_title;
    QWidget *m_headerButtons;
    RatingButtons *m_rating;
    IconButton *m_share;
    CopyButton *m_copy;
    IconButton *m_regenerate;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    PeopleBriefList *m_people = nullptr;

    // The content's parts; those of other contents are null.
    QPointer<EditableNote> m_editor;
    PillButton *m_action = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_failure = nullptr;
    SeparatedLine *m_sourcesLine = nullptr;
    SinceLastView *m_sinceLast = nullptr;
    SourcesList *m_sources = nullptr;
    QWidget *m_warnings = nullptr;
    QLabel *m_warningsText = nullptr;
    QPushButton *m_accounts = nullptr;
    LoadingPlaceholder *m_placeholder = nullptr;
    UnsavedNoteNotice *m_unsavedNotice = nullptr;
};
