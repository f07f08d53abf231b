#pragma once

#include "Models/Meeting.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

// The items of a meeting's context menu, in order, each only when it applies:
// copy the join link, copy the location, open the meeting in Google Calendar.
class MeetingMenuContent {
    Q_DECLARE_TR_FUNCTIONS(MeetingContextMenu)
public:
    enum class Item { copyJoinLink, copyLocation, openInCalendar };

    static QList<Item> items(const Meeting &meeting);
    static QString title(Item item);
};
