#pragma once

#include "Views/Meeting/CardFold.h"
#include "Views/Meeting/MeetingExpansion.h"
#include "Views/Meeting/MeetingServices.h"
#include "Views/Meeting/MeetingViewState.h"

#include <QPointer>
#include <QWidget>

class MeetingContextMenu;
class PillButton;
class StatusPill;
class PrepPreview;
class QVBoxLayout;
class QVariantAnimation;

// The large card of the meeting under way or next: countdown, time, title,
// people, place, the note's preview and the actions Join, prep note, rating
// and open-in-calendar, tinted green while live and in the accent otherwise.
// Opening the note expands the card in place to the full prep-note card the
// owner builds; opening a meeting that has no note yet asks for one.
class HeroCard : public QWidget {
    Q_OBJECT
public:
    HeroCard(MeetingViewState state, bool isLive, bool isExpanded, MeetingExpansion expansion = {},
             MeetingServices services = {}, QWidget *parent = nullptr);

    // A new publication of the model: the card is rebuilt.
    void setState(MeetingViewState state, bool isLive);
    const MeetingViewState &state() const { return m_state; }
    // The model's clock moved and nothing else changed: only the countdown
    // follows, the card and an open note stay as they are.
    void setNow(const QDateTime &now);
    bool isLive() const { return m_isLive; }

    // The owner's expansion; setting it does not call back. A shown card lets
    // the note unfold or fold away with the spring, at once under reduced motion.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // The prep button's action: flips the expansion (telling the owner) and,
    // on opening a meeting without a note while the AI service is available,
    // asks for one.
    void togglePrep();

    QColor cardColor() const;
    PillButton *joinButton() const { return m_join; }
    // The rating and the calendar button, beside the buttons or on a line of their own.
    QWidget *trailingActions() const { return m_trailingActions; }
    PillButton *prepButton() const { return m_prep; }
    QWidget *calendarButton() const { return m_calendar; }
    PrepPreview *preview() const { return m_preview; }
    QWidget *noteCard() const { return m_noteCard; }
    // Whether the note is unfolding or folding away right now.
    bool isCardMoving() const;
    QWidget *rating() const { return m_rating; }
    QWidget *hostBadge() const { return m_hostBadge; }
    QWidget *peopleRow() const { return m_people; }
    QWidget *placeRow() const { return m_place; }
    MeetingContextMenu *contextMenu() const { return m_menu; }

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeTrailingActions();

    MeetingViewState m_state;
    bool m_isLive;
    bool m_expanded;
    MeetingExpansion m_expansion;
    MeetingServices m_services;
    MeetingContextMenu *m_menu = nullptr;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    StatusPill *m_pill = nullptr;
    PillButton *m_join = nullptr;
    PillButton *m_prep = nullptr;
    QWidget *m_calendar = nullptr;
    PrepPreview *m_preview = nullptr;
    QWidget *m_noteCard = nullptr;
    QWidget *m_noteBox = nullptr;
    CardFolding m_fold;
    QWidget *m_rating = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_trailingActions = nullptr;
    QWidget *m_hostBadge = nullptr;
    QWidget *m_people = nullptr;
    QWidget *m_place = nullptr;
};
