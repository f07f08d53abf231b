#pragma once

// Publishes state on a model directly, as its refresh, day loads, prep
// notes and briefs would, for views that only read what the model publishes
// (the popup's agenda in tests, benchmarks and screenshots). Header only, and
// free of the test framework, so the screenshot harness can use it too.

#include "App/AppModel.h"

#include <QMap>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

struct AppModelViewPeer {
    // Today's meetings and the next morning's that may take the hero card.
    static void setToday(AppModel &model, std::vector<Meeting> meetings, std::vector<Meeting> soonAfterMidnight = {})
    {
        model.setSoonAfterMidnight(std::move(soonAfterMidnight));
        model.setMeetings(std::move(meetings));
    }
    static void setNow(AppModel &model, const QDateTime &now) { model.setNow(now); }
    // The zone the model cuts days in, as after a change of the machine's zone.
    static void setZone(AppModel &model, const QTimeZone &zone) { model.m_zone = zone; }
    // Shows another day with its meetings (offset 0 goes back to today).
    static void setDay(AppModel &model, int offset, std::vector<Meeting> meetings = {})
    {
        model.setDayOffset(offset);
        model.setDayMeetings(std::move(meetings));
    }
    static void setPrep(AppModel &model, const QString &meetingID, std::optional<PrepState> state)
    {
        model.setPrep(meetingID, std::move(state));
    }
    static void setPeople(AppModel &model, const QString &meetingID, std::optional<std::vector<BriefItem>> people)
    {
        model.setPersonBriefs(meetingID, std::move(people));
    }
    static void setHasKavriKey(AppModel &model, bool value) { model.setHasKavriKey(value); }
    static void setRefreshing(AppModel &model, bool value) { model.setIsRefreshing(value); }
    // Today's load failed before any refresh succeeded.
    static void failToday(AppModel &model, const QString &message)
    {
        model.setLastRefresh(std::nullopt);
        model.setIsRefreshing(false);
        model.setErrorMessage(message);
    }
    static void setLoadingDay(AppModel &model, bool value) { model.setIsLoadingDay(value); }
    static void setDayLoadFailed(AppModel &model, bool value) { model.setDayLoadFailed(value); }
    static void setBrief(AppModel &model, const QString &dayKey, const DailyBrief &brief)
    {
        QMap<QString, DailyBrief> briefs = model.briefsByDay();
        briefs.insert(dayKey, brief);
        model.setBriefsByDay(std::move(briefs));
    }
    static void setBriefOpen(AppModel &model, const QString &dayKey, bool open)
    {
        QSet<QString> days = model.briefExpandedDays();
        open ? void(days.insert(dayKey)) : void(days.remove(dayKey));
        model.setBriefExpandedDays(days);
    }
    static void setBriefGenerating(AppModel &model, const QString &dayKey, bool generating)
    {
        QSet<QString> days = model.briefGeneratingDays();
        generating ? void(days.insert(dayKey)) : void(days.remove(dayKey));
        model.setBriefGeneratingDays(days);
    }
};
