#pragma once

#include "Models/Meeting.h"
#include "Views/Meeting/MeetingServices.h"

#include <QList>
#include <QObject>

#include <functional>

class QMenu;
class QWidget;

// The short menu of a meeting: copy the join link, copy the location, open
// the meeting in Google Calendar (each only when it applies). A right click
// or the keyboard's menu key on a widget it is attached to opens it.
class MeetingContextMenu : public QObject {
    Q_OBJECT
public:
    // Attaches the menu to each of `targets` (and, by event propagation, their
    // children); `meeting` is read when the menu opens, so the menu follows
    // later changes. The attachment lives as long as the first target.
    static MeetingContextMenu *attach(const QList<QWidget *> &targets, std::function<Meeting()> meeting,
                                      MeetingServices services);

    // The menu for a meeting, parented to `parent`; empty when no item applies.
    static QMenu *menu(const Meeting &meeting, const MeetingServices &services, QWidget *parent);

    // The last menu opened by this attachment (for tests), or null.
    QMenu *lastMenu() const { return m_lastMenu; }

signals:
    void aboutToShow(QMenu *menu);

private:
    MeetingContextMenu(const QList<QWidget *> &targets, std::function<Meeting()> meeting, MeetingServices services);
    void open(QWidget *target, const QPoint &pos);

    std::function<Meeting()> m_meeting;
    MeetingServices m_services;
    QMenu *m_lastMenu = nullptr;
};
