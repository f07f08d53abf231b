#pragma once

#include "Presentation/AgendaRowContent.h"
#include "Views/Meeting/MeetingCard.h"

#include <QPointer>

class AgendaMainLine;
class ClampedText;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QHBoxLayout;

// One meeting of the day list: time, a status marker, title and second line,
// the place and the note's preview; on the right "Now", a join button, or
// under the pointer the buttons for the note, the map and joining. A click
// anywhere on the line opens the full prep-note card the owner builds; a
// meeting that has ended is drawn at half opacity.
class AgendaRow : public MeetingCard {
    Q_OBJECT
public:
    AgendaRow(MeetingViewState state, bool isExpanded, MeetingExpansion expansion = {}, MeetingServices services = {},
              QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    // The "Join" action for assistive technology: opens the join link, if any.
    bool join();

    // The clickable main line (Tab reaches it; Return or Space toggles).
    QAbstractButton *mainLine() const;
    QWidget *trailing() const { return m_trailing; }
    QWidget *marker() const { return m_marker; }
    QWidget *subtitle() const { return m_subtitle; }
    qreal rowOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    void refreshParts(bool remake) override;
    bool showsPreview() const override;
    std::optional<TravelWarning> shownTravel() const override;

private:
    struct MarkerInputs {
        AgendaRowContent::Marker marker = AgendaRowContent::Marker::upcomingDot;
        bool ended = false;
        bool operator==(const MarkerInputs &) const = default;
    };
    struct SubtitleInputs {
        std::optional<QString> text;
        std::vector<Attendee> others;
        bool operator==(const SubtitleInputs &) const = default;
    };
    struct TrailingInputs {
        AgendaRowContent::Trailing kind = AgendaRowContent::Trailing::none;
        std::optional<QString> place;
        std::optional<QUrl> joinURL;
        bool joinInHover = false;
        bool operator==(const TrailingInputs &) const = default;
    };

    void refreshMarker(bool remake);
    void refreshSubtitle(bool remake);
    void refreshTrailing(bool remake);
    void applyOpacity();

    bool m_hovering = false;
    AgendaMainLine *m_mainLine = nullptr;
    QHBoxLayout *m_mainRow = nullptr;
    ClampedText *m_time = nullptr;
    ClampedText *m_title = nullptr;
    QWidget *m_marker = nullptr;
    std::optional<MarkerInputs> m_markerShown;
    QWidget *m_subtitleSlot = nullptr;
    QWidget *m_subtitle = nullptr;
    std::optional<SubtitleInputs> m_subtitleShown;
    QPointer<QWidget> m_trailing;
    std::optional<TrailingInputs> m_trailingShown;
    QGraphicsOpacityEffect *m_fade = nullptr;
};
