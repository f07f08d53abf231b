#pragma once

#include "Models/Meeting.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

// Which meeting the menu bar speaks of at a moment (the live one, the next
// one or none) and the short text shown beside the status symbol.
class MenuBarTitle {
public:
    // The width of a text in the menu bar's font, in points.
    using WidthMeasure = std::function<qreal(const QString &)>;

    // The widest title the menu bar shows, in points.
    static constexpr qreal maxTitleWidth = 104;
    // The most characters of a title that shorten() reads (each of at most
    // four UTF-16 units): far more than any title that fits the width.
    static constexpr qsizetype longestTitle = 1000;

    static MenuBarTitle free() { return MenuBarTitle(); }
    static MenuBarTitle meeting(Meeting meeting, bool isLive) { return MenuBarTitle(std::move(meeting), isLive); }

    bool isFree() const { return !m_meeting.has_value(); }
    const std::optional<Meeting> &meetingValue() const { return m_meeting; }
    bool isLive() const { return m_isLive; }

    bool operator==(const MenuBarTitle &) const = default;

    // The live meeting, unless the next one starts within `handoff` seconds or
    // the live one began ten minutes ago or earlier; then the next one.
    static MenuBarTitle resolve(const std::vector<Meeting> &meetings, const QDateTime &now, double handoff);

    // "Now · title", or the start's clock time and the title; absent for free.
    std::optional<QString> text(const WidthMeasure &measure = systemFontMeasure(),
                                const QTimeZone &zone = QTimeZone::systemTimeZone()) const;
    // Whole minutes (rounded up) until a meeting that is not live starts,
    // when that is within ten minutes.
    std::optional<int> minutesUntilStart(const QDateTime &now) const;
    // Like text(), but "N min · title" for a meeting starting within ten minutes.
    std::optional<QString> text(const QDateTime &now, const WidthMeasure &measure = systemFontMeasure(),
                                const QTimeZone &zone = QTimeZone::systemTimeZone()) const;

    // Twelve-hour clock text without AM/PM: 14:05 gives "2:05", 00:30 "12:30".
    static QString clockTime(const QDateTime &time, const QTimeZone &zone = QTimeZone::systemTimeZone());
    // The title without bracketed tags and a trailing parenthesised part, cut
    // with "…" to fit the menu bar; of a longer title only the first
    // longestTitle characters, and always with "…".
    static QString shorten(const QString &title, const WidthMeasure &measure = systemFontMeasure());

    // The system font at its default size, measured with the font metrics of
    // the running GUI application.
    static WidthMeasure systemFontMeasure();

private:
    MenuBarTitle() = default;
    MenuBarTitle(Meeting meeting, bool isLive) : m_meeting(std::move(meeting)), m_isLive(isLive) {}

    std::optional<Meeting> m_meeting;
    bool m_isLive = false;
};
