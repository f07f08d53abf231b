#pragma once

// The read-only client of the Google Calendar API (v3): the day's meetings of
// all selected calendars (the calendar list reused for an hour, one task per
// calendar, copies of one event removed, a fixed order), how often the user
// met a person lately, and the previous occurrence of a recurring meeting.
// A small value made by each caller; the calendar-list cache and the history
// cache are shared by all values for the life of the process.

#include "Models/Meeting.h"
#include "Services/Google/CalendarFetch.h"
#include "Services/Google/CalendarHistoryAnswer.h"
#include "Services/Google/CalendarHistoryKey.h"
#include "Services/Google/GoogleAPI.h"
#include "Support/Log.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

class CalendarService {
public:
    // The signed-in account's e-mail as stored with the credential; absent when signed out.
    using AccountSource = std::function<std::optional<QString>()>;

    // The records live in files of their own; the names stay for the callers.
    using HistoryKey = CalendarHistoryKey;
    using HistoryAnswer = CalendarHistoryAnswer;

    // `base` is the API's address without a trailing "/"; `zone` is the user's
    // time zone (all-day events and day starts).
    CalendarService(QString base, GoogleAPI::Client api, AccountSource account,
                    QTimeZone zone = QTimeZone::systemTimeZone());

    // The client of the signed-in account at Google's address.
    static CalendarService forSignedInUser();

    // The meetings of the window from every selected calendar (or "primary"
    // alone). Fails only when every requested calendar failed.
    QCoro::Task<CalendarFetch> fetch(QDateTime from, QDateTime to, bool allCalendars, Async::Context context = {}) const;
    // Meetings with the person that started before `before` within `days`; absent when loading failed.
    QCoro::Task<std::optional<HistoryAnswer>> history(QString email, QDateTime before, std::optional<QString> excluding,
                                                      int days, Async::Context context = {}) const;
    // The latest earlier instance of the meeting's series within `days`; absent when none or on failure.
    QCoro::Task<std::optional<Meeting>> previousOccurrence(Meeting meeting, int days, Async::Context context = {}) const;

    // The next fetch of all calendars reads the calendar list again.
    static void invalidateCalendarList();
    // Forgets the calendar list, then empties the history cache (cancelling its loads).
    static void clearCaches();

    // The Calendar API's public address.
    static inline const QString defaultBase = QStringLiteral("https://www.googleapis.com/calendar/v3");

    // One meeting per event and start, the primary calendar's copy preferred,
    // else the copy of the calendar whose id sorts first; in first-seen order.
    static std::vector<Meeting> deduplicate(std::vector<Meeting> meetings);
    // By start, then by title (code points of the NFC form); stable.
    static void sortMeetings(std::vector<Meeting> &meetings);
    // debug for a cancellation, warning otherwise.
    static Log::Level failureLevel(const std::exception_ptr &error);

    static constexpr qint64 calendarListLifetimeSeconds = 3600;
    static constexpr int maxEventPages = 5;
    static constexpr int maxHistoryPages = 4;

private:
    static QCoro::Task<CalendarFetch> fetchIn(CalendarService self, QDateTime from, QDateTime to, bool allCalendars,
                                              Async::Context context);
    static QCoro::Task<QStringList> visibleCalendarIDs(CalendarService self, Async::Context context);
    static QCoro::Task<std::vector<Meeting>> events(CalendarService self, QString calendarID, QDateTime from, QDateTime to,
                                                    Async::Context context);
    static QCoro::Task<std::optional<HistoryAnswer>> historyIn(CalendarService self, QString email, QDateTime before,
                                                               std::optional<QString> excluding, int days,
                                                               Async::Context context);
    static QCoro::Task<std::vector<Meeting>> fetchHistory(CalendarService self, QString email, QDateTime from,
                                                          QDateTime to, Async::Context context);
    static QCoro::Task<std::optional<Meeting>> previousIn(CalendarService self, Meeting meeting, int days,
                                                          Async::Context context);

    QString m_base;
    GoogleAPI::Client m_api;
    AccountSource m_account;
    QTimeZone m_zone;
};
