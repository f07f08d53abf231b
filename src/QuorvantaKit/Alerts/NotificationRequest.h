#pragma once

#include "Models/Meeting.h"
#include "Services/AI/DailyBrief.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

// One notification as the alerts mean it, before the desktop's server gets
// it: the identifier that a later notification of the same thing replaces,
// the texts, the category (which decides the actions) and what a click does.
struct NotificationRequest {
    Q_DECLARE_TR_FUNCTIONS(NotificationRequest)
public:
    enum class Category { meeting, brief, notice };

    QString identifier;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> body;
    Category category = Category::meeting;
    // Shown in the list only, without a banner or sound.
    bool passive = false;
    // "joinURL" of a meeting with a join link; "action": "openPopover" of a brief.
    QMap<QString, QString> userInfo;
    // A meeting's alert that stands in for its panel offers the panel's
    // "Remind at start" and "Open note" besides Join.
    bool offersRemind = false;
    bool offersNote = false;

    bool operator==(const NotificationRequest &) const = default;

    // A meeting's notification: identified by the meeting's alert key, so the
    // active notification replaces a passive one of the same meeting. The
    // subtitle's minutes are counted from `now`.
    static NotificationRequest forMeeting(const Meeting &meeting, const std::optional<QString> &prep, bool silent,
                                          const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());
    // The subtitle alone: "Starting now · <time>" from 30 s before the start,
    // else "Starts in N min · <time>" with N rounded to the nearest minute.
    static QString meetingSubtitle(const Meeting &meeting, const QDateTime &now,
                                   const QTimeZone &zone = QTimeZone::systemTimeZone());
    // A day brief's notification, identified by its day: "brief-yyyy-MM-dd".
    // `countLabel` words the number of meetings ("3 meetings").
    static NotificationRequest forBrief(const DailyBrief &brief, const std::function<QString(qint64)> &countLabel);

    // A notice about the app itself, identified by its title; a click opens the popup.
    static NotificationRequest notice(const QString &title, const QString &body);

    // The identifier's text of a category, as the desktop's notification is tagged.
    static QString rawValue(Category category);
};
