#pragma once

#include "Views/Meeting/MeetingCard.h"

#include <QPointer>

class ClampedText;
class PillButton;
class StatusPill;

// The large card of the meeting under way or next: countdown, time, title,
// people, place, the note's preview and the actions Join, prep note, rating
// and open-in-calendar, tinted green while live and in the accent otherwise.
// Opening the note expands the card in place to the full prep-note card the
// owner builds; opening a meeting that has no note yet asks for one.
class HeroCard : public MeetingCard {
    Q_OBJECT
public:
    HeroCard(MeetingViewState state, bool isLive, bool isExpanded, MeetingExpansion expansion = {},
             MeetingServices services = {}, QWidget *parent = nullptr);

    // A new publication of the model: the card follows it in place.
    void setState(MeetingViewState state, bool isLive);
    // The model's clock moved and nothing else changed: only the countdown follows.
    void setNow(const QDateTime &now);
    bool isLive() const { return m_isLive; }

    QColor cardColor() const;
    PillButton *joinButton() const { return m_join; }
    // The rating and the calendar button, beside the buttons or on a line of their own.
    QWidget *trailingActions() const { return m_trailingActions; }
    PillButton *prepButton() const { return m_prep; }
    QWidget *calendarButton() const { return m_calendar; }
    QWidget *rating() const { return m_rating; }
    QWidget *hostBadge() const { return m_hostBadge && !m_hostBadge->isHidden() ? m_hostBadge : nullptr; }
    QWidget *peopleRow() const { return m_people; }
    // The header (countdown, host badge, time) and the title: where the meeting's menu opens.
    QWidget *headerRow() const { return m_header; }
    ClampedText *titleText() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    void refreshParts(bool remake) override;
    bool showsPreview() const override;
    std::optional<TravelWarning> shownTravel() const override;

private:
    // What the action row is made from (the prep button's title follows in place).
    struct ActionInputs {
        std::optional<QUrl> joinURL;
        QString joinTitle;
        // The service's name in the title: the part that gives way when short of room.
        QString joinService;
        bool isLive = false;
        std::optional<PrepNote> ratedNote;
        bool edited = false;
        std::optional<QUrl> htmlLink;
        bool operator==(const ActionInputs &) const = default;
    };

    void refreshPeople(bool remake);
    void refreshActions(bool remake);
    void placeTrailingActions();

    bool m_isLive;
    QWidget *m_header = nullptr;
    StatusPill *m_pill = nullptr;
    QWidget *m_hostBadge = nullptr;
    ClampedText *m_time = nullptr;
    ClampedText *m_title = nullptr;
    QWidget *m_peopleSlot = nullptr;
    QWidget *m_people = nullptr;
    std::optional<std::vector<Attendee>> m_peopleShown;
    QWidget *m_actionsSlot = nullptr;
    std::optional<ActionInputs> m_actionsShown;
    PillButton *m_join = nullptr;
    PillButton *m_prep = nullptr;
    QWidget *m_calendar = nullptr;
    QWidget *m_rating = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_trailingActions = nullptr;
};
