#pragma once

#include "Services/Places/TravelWarning.h"
#include "Views/Meeting/MeetingServices.h"

#include <QWidget>

#include <optional>

class LinkLabelButton;
class QLabel;

// A meeting's physical place: a link that opens it in a map site and, when the
// drive from the previous in-person meeting does not fit the gap, the travel
// warning under it. The place is resolved in the background as soon as the
// link is shown, so the map and the travel check find it ready.
class PlaceLink : public QWidget {
    Q_OBJECT
public:
    PlaceLink(const QString &place, const std::optional<TravelWarning> &travel, bool compact,
              MeetingServices services = {}, QWidget *parent = nullptr);

    QString place() const { return m_place; }
    LinkLabelButton *button() const { return m_button; }
    // The travel warning's row, null without a warning.
    QWidget *warning() const { return m_warning; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_place;
    MeetingServices m_services;
    LinkLabelButton *m_button;
    QWidget *m_warning = nullptr;
    bool m_prefetched = false;
};
