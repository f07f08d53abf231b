#pragma once

#include "Presentation/MeetingPlace.h"
#include "Views/Meeting/CardFold.h"
#include "Views/Meeting/MeetingExpansion.h"
#include "Views/Meeting/MeetingServices.h"
#include "Views/Meeting/MeetingViewState.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

class MeetingContextMenu;
class PrepPreview;
class QVBoxLayout;

// What the hero card and an agenda row are both made of: the meeting's state,
// the place line, the preview of its prep note, the full prep-note card that
// unfolds beneath, the meeting's context menu and the prep toggle. The two
// differ in their own parts (header, title, actions), which each builds once
// and keeps up to date in refreshParts(), and in the Layout below.
//
// Nothing is rebuilt when the model publishes: setState() updates every part
// in place. A part whose inputs did not change keeps its widget; the open
// prep-note card is never made anew while the meeting stays unfolded, so an
// editor in it keeps its text, caret, focus and input-method composition, and
// its people list keeps what was unfolded. A colour-scheme change remakes the
// parts that draw with baked colours, never the prep-note card.
class MeetingCard : public QWidget {
    Q_OBJECT
public:
    // What tells the two layouts apart.
    struct Layout {
        // The place line and the preview in their compact forms.
        bool compact = false;
        // Around the card's content, and between its rows.
        QMargins margins;
        int spacing = 0;
        // The prep-note card's inset from the content's left edge.
        int noteInset = 0;
        // The preview's own top margin.
        int previewTopMargin = 0;
        // The place line keeps to its natural width (the row) or takes the whole line (the card).
        bool placeAtNaturalWidth = false;
    };

    // A new publication of the model: the parts follow it in place.
    void setState(MeetingViewState state);
    const MeetingViewState &state() const { return m_state; }

    // The owner's expansion; setting it does not call back. A shown card lets
    // the note unfold or fold away with the spring, at once under reduced motion.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // The prep button's action: flips the expansion (telling the owner) and,
    // on opening a meeting without a note while the AI service is available,
    // asks for one.
    void togglePrep();
    // Whether the note is unfolding or folding away right now.
    bool isCardMoving() const;

    PrepPreview *preview() const;
    QWidget *placeRow() const { return m_place; }
    QWidget *noteCard() const { return m_noteCard; }
    MeetingContextMenu *contextMenu() const { return m_menu; }

signals:
    void expandedChanged(bool expanded);

protected:
    MeetingCard(MeetingViewState state, bool isExpanded, MeetingExpansion expansion, MeetingServices services,
                Layout layout, QWidget *parent);

    // The content's column: the subclass adds its rows (with the two slots
    // where it wants them); the prep-note card goes last.
    QVBoxLayout *column() const { return m_column; }
    QWidget *content() const { return m_content; }
    // Where the place line and the preview go; hidden while empty.
    QWidget *placeSlot() const { return m_placeSlot; }
    QWidget *previewSlot() const { return m_previewSlot; }
    // The end of the subclass's constructor: the parts are filled in, the
    // context menu is attached to `menuTargets` and the colour scheme followed.
    void finishBuilding(const QList<QWidget *> &menuTargets);

    // Brings the subclass's own parts up to the state and the expansion;
    // `remake` asks for every part to be made anew (the colours changed).
    virtual void refreshParts(bool remake) = 0;
    // Whether the preview shows now, and the travel warning the place line shows.
    virtual bool showsPreview() const = 0;
    virtual std::optional<TravelWarning> shownTravel() const = 0;

    // Puts `part` into `holder` in place of what it held (null empties it and hides the holder).
    static void fill(QWidget *holder, QWidget *part, Qt::Alignment alignment = {});
    // A holder for one part: a widget with an empty, margin-less column.
    static QWidget *makeSlot(QWidget *parent = nullptr);

    const MeetingExpansion &expansion() const { return m_expansion; }
    const MeetingServices &services() const { return m_services; }

    void hideEvent(QHideEvent *event) override;

private:
    struct PreviewInputs {
        Meeting meeting;
        std::optional<PrepState> prep;
        std::optional<NoteEdit> edit;
        bool operator==(const PreviewInputs &) const = default;
    };
    struct PlaceInputs {
        MeetingPlace place;
        std::optional<TravelWarning> travel;
        bool operator==(const PlaceInputs &) const = default;
    };

    void refresh(bool remake);
    void refreshPlace(bool remake);
    void refreshPreview(bool remake);
    // Brings the prep-note card in line with the expansion and the state.
    void syncNoteCard();
    // After the expansion changed (once a folding card is gone).
    void expansionApplied();

    MeetingViewState m_state;
    bool m_expanded;
    MeetingExpansion m_expansion;
    MeetingServices m_services;
    Layout m_layout;
    QVBoxLayout *m_outer;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QWidget *m_placeSlot;
    QWidget *m_previewSlot;
    QWidget *m_place = nullptr;
    std::optional<PlaceInputs> m_placeShown;
    std::optional<PreviewInputs> m_previewShown;
    QPointer<QWidget> m_noteBox;
    QWidget *m_noteCard = nullptr;
    CardFolding m_fold;
    MeetingContextMenu *m_menu = nullptr;
    bool m_built = false;
};
