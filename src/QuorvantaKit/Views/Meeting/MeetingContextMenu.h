#pragma once

#include "Models/Meeting.h"
#include "Views/Meeting/MeetingServices.h"

#include <QObject>

#include <functional>

class QMenu;
class QWidget;

// The short menu of a meeting: copy the join link, copy the location, open
// the meeting in Google Calendar (each only when it applies). A right click
// or the keyboard's menu key on the widget it is attached to opens it.
class MeetingContextMenu : public QObject {
    Q_OBJECT
public:
    // Attaches the menu to `target` (and, by event propagation, its children);
    // `meeting` is read when the menu opens, so the menu follows later changes.
    static MeetingContextMenu *attach(QWidget *target, std::function<Meeting()> meeting, MeetingServices services);

    // The menu for a meeting, parented to `parent`; empty when no item applies.
    static QMenu *menu(const Meeting &meeting, const MeetingServices &services, QWidget *parent);

    // The last menu opened by this attachment (for tests), or null.
    QMenu *lastMenu() const { return m_lastMenu; }

signals:
    void aboutToShow(QMenu *menu);

private:
    MeetingContextMenu(QWidget *target, std::function<Meeting()> meeting, MeetingServices services);
    void open(const QPoint &pos);

    QWidget *m_target;
    std::function<Meeting()> m_meeting;
    MeetingServices m_services;
    QMenu *m_lastMenu = nullptr;
};
