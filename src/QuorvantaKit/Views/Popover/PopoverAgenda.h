#pragma once

#include "App/AgendaSnapshot.h"
#include "Models/AgendaItem.h"
#include "Presentation/AgendaLists.h"
#include "Presentation/BriefButtonState.h"
#include "Presentation/EmptyAgendaKind.h"
#include "Services/AI/DailyBrief.h"
#include "Views/Meeting/MeetingExpansion.h"
#include "Views/Meeting/MeetingServices.h"
#include "Views/Meeting/MeetingViewState.h"
#include "Views/Popover/AgendaActions.h"
#include "Views/Popover/AgendaCardFactory.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>

#include <optional>
#include <vector>

class AgendaRow;
class AppModel;
class DayStrip;
class EarlierToggle;
class EmptyAgenda;
class HeroCard;
class MorningBriefCard;
class PopoverViewState;
class QVBoxLayout;

// The scrolling content of the popup while a Google account is connected:
// the displayed day's strip, brief card and meetings (today with its hero
// card, "Rest of today" and "Earlier"; another day as a plain list), or the
// empty-day panel. It keeps no data of its own: it reads the model and the
// root's view state and redraws when either changes. Its size hint is the
// height of its content; it asks for a new layout whenever that changes.
//
// Cards and rows are kept by meeting id across the model's publications and
// updated in place: only the meetings whose part of the agenda changed are
// touched, and a shown card keeps its widgets, an open note editor (its
// text, caret, focus and composition) and its unfolded people. A row goes
// only when its meeting leaves the list it is in.
class PopoverAgenda : public QWidget {
    Q_OBJECT
public:
    PopoverAgenda(AppModel &model, PopoverViewState &state, QWidget *parent = nullptr);
    ~PopoverAgenda() override;

    QSize sizeHint() const override;

    // Opens a meeting's note as the agenda's one rule says for who asks (by
    // default a daily brief's focus row: a meeting of today or the displayed
    // day is unfolded and its prep note started when it has none; an id that
    // matches no meeting does nothing).
    void openMeeting(const QString &id, AgendaLists::OpenedFrom from = AgendaLists::OpenedFrom::brief,
                     const std::optional<QDateTime> &hitAt = std::nullopt);
    // Logs the retry and reloads the displayed day.
    void retryLoad();

    // Brings the content up to date at once (it otherwise follows the model
    // once per turn of the event loop, however many changes came).
    void redraw();
    // The browser, map and clipboard of the meeting views (the desktop's by default).
    void setServices(MeetingServices services);

    // The parts on show, for tests and the screenshot harness; null when absent.
    MorningBriefCard *briefCard() const;
    HeroCard *heroCard() const;
    EmptyAgenda *emptyPanel() const;
    QWidget *restOfTodayLabel() const { return m_restBox; }
    EarlierToggle *earlierToggle() const { return m_earlierToggle; }
    // The item ids of the rows shown, in order: the day's list (today's "Rest
    // of today" or another day's meetings) and today's "Earlier".
    QStringList rowIDs() const;
    QStringList earlierRowIDs() const;
    // The widget of a shown row by item id (an AgendaRow or a FreeTimeRow).
    QWidget *row(const QString &itemID) const;
    AgendaRow *meetingRow(const QString &meetingID) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Row {
        QPointer<QWidget> widget;
        // For a free row, the gap it shows (a new end makes a new row) and
        // the zone its times are told in (a new zone makes a new row too).
        std::optional<AgendaItem::Free> free;
        QTimeZone zone;
    };
    struct StripInputs {
        std::vector<Meeting> allDay;
        std::optional<QString> countLabel;
        bool hasBrief = false;
        bool unseen = false;
        bool loading = false;
        bool expanded = false;
        QString dayKey;
        std::vector<Meeting> meetings;
        bool operator==(const StripInputs &) const = default;
    };
    struct BriefInputs {
        QString title;
        std::optional<DailyBrief> brief;
        bool isLoading = false;
        bool offersRegenerate = false;
        QString dayKey;
        std::vector<Meeting> briefMeetings;
        // The zone the card's times are told in: a change tells them again.
        QTimeZone zone;
        bool operator==(const BriefInputs &) const = default;
    };

    void scheduleRedraw();
    MeetingViewState viewState(const Meeting &meeting) const;
    std::optional<BriefButtonState> briefButton(const std::vector<Meeting> &meetings) const;
    void updateStrip(const std::vector<Meeting> &allDay, const std::optional<QString> &countLabel,
                     const std::vector<Meeting> &meetings, int bottomMargin);
    void updateBriefCard();
    void updateHero(const std::optional<Meeting> &hero, bool isLive);
    void updateEmpty(const std::optional<EmptyAgendaKind> &kind);
    // Lays the rows of `items` into `list` in order, reusing kept rows; the ids used go into `used`.
    void placeRows(QWidget *list, QList<QString> &shown, const std::vector<AgendaItem> &items, QSet<QString> &used);
    QWidget *meetingRowFor(const Meeting &meeting);
    // Whether the card of a meeting must take the agenda's newer state.
    bool needsUpdate(const QString &meetingID) const;
    QWidget *freeRowFor(const QString &id, const AgendaItem::Free &free);
    void followExpansion();
    void toggleEarlier();
    void nextUp();
    void contentChanged();

    AppModel &m_model;
    PopoverViewState &m_state;
    MeetingServices m_services;
    AgendaCardFactory m_cards;
    AgendaActions m_actions;
    bool m_redrawQueued = false;
    // Changes came while the popup was closed: redrawn as it opens.
    bool m_stale = false;
    // The agenda as last drawn, and the meetings changed since.
    std::optional<AgendaSnapshot> m_drawn;
    QSet<QString> m_changed;

    QVBoxLayout *m_column;
    QWidget *m_stripBox;
    DayStrip *m_strip;
    std::optional<StripInputs> m_stripInputs;
    QWidget *m_briefBox;
    QPointer<MorningBriefCard> m_briefCard;
    std::optional<BriefInputs> m_briefInputs;
    QWidget *m_heroBox;
    QPointer<HeroCard> m_hero;
    std::optional<QString> m_nextUpID;
    QPointer<EmptyAgenda> m_empty;
    QWidget *m_restBox;
    QWidget *m_list;
    QWidget *m_earlierBox;
    EarlierToggle *m_earlierToggle;
    QWidget *m_earlierList;
    QList<QString> m_listIDs;
    QList<QString> m_earlierIDs;
    QHash<QString, Row> m_rows;
    int m_lastHeight = -1;
};
