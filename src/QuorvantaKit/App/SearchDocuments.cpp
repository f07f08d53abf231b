/*
 * Turns meetings, prep notes, user notes and daily briefs into search documents. Each builder
 * takes its body from a text helper that joins the parts with line breaks, and adds the id, kind,
 * title and date. Dates are worded in the given zone and locale, so the same meeting gives
 * different text when either changes. Nothing is stored here: noteDate() picks the instant meant
 * for note() from dates passed in.
 */
#include "App/SearchDocuments.h"

#include "Models/NoteDiff.h"
#include "Services/AI/DateStyle.h"
#include "Support/DayKey.h"
#include "Support/TextCut.h"

#include <QStringList>

namespace {

// East Asian dates put the weekday after the date, in brackets.
bool weekdayAfterDate(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Korean:
    case QLocale::Japanese:
    case QLocale::Chinese: return true;
    default: return false;
    }
}

// The day must be the one the date text was made from, in the same zone, because the weekday is
// taken from it and not from the text. Tuesday 5 March 2024 gets "Tue, " in front in English, and
// the weekday in brackets behind in Korean.
QString withWeekday(const QString &date, const QDate &day, const QLocale &locale)
{
    const QString weekday = locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
    if (weekdayAfterDate(locale))
        return date + QStringLiteral(" (") + weekday + QLatin1Char(')');
    return weekday + QStringLiteral(", ") + date;
}

} // namespace

QString SearchDocuments::startText(const QDateTime &start, const QTimeZone &zone, const QLocale &locale)
{
    // Converted to the zone first so that the weekday agrees with the date text: 23:30 UTC on a
    // Monday is already Tuesday at UTC+1.
    const QDate day = start.toTimeZone(zone).date();
    const QString date = withWeekday(DateStyle::abbreviatedDate(start, zone, locale), day, locale);
    const QString separator = weekdayAfterDate(locale) ? QStringLiteral(" ") : QStringLiteral(", ");
    return date + separator + DateStyle::shortTime(start, zone, locale);
}

QString SearchDocuments::cutDetails(const QString &details)
{
    // Exactly 1500 characters pass unchanged. Beyond that the cut comes before the trim, so the
    // result has at most 1501 characters with the ellipsis, and fewer when the cut falls next to
    // whitespace.
    if (TextCut::characterCount(details) <= detailsLimit)
        return details;
    return TextCut::prefix(details, detailsLimit).trimmed() + QStringLiteral("…");
}

QString SearchDocuments::meetingLines(const Meeting &meeting, const QTimeZone &zone, const QLocale &locale)
{
    QStringList lines{startText(meeting.start, zone, locale)};
    if (meeting.location)
        lines.append(*meeting.location);
    if (meeting.details)
        lines.append(cutDetails(*meeting.details));
    return lines.join(QLatin1Char('\n'));
}

QString SearchDocuments::attendeeLine(const Meeting &meeting)
{
    QStringList people;
    for (const auto &attendee : meeting.otherAttendees())
        people.append(attendee.name.value_or(QString()) + QLatin1Char(' ') + attendee.email);
    return people.join(QStringLiteral(", "));
}

SearchIndex::Doc SearchDocuments::meeting(const Meeting &meeting, const QTimeZone &zone, const QLocale &locale)
{
    return SearchIndex::Doc{meetingID(meeting.id),    SearchIndex::Kind::meeting,     meeting.id,   meeting.title,
                            meetingLines(meeting, zone, locale), attendeeLine(meeting), meeting.start};
}

QString SearchDocuments::prepLines(const PrepNote &note)
{
    QString text = note.text;
    if (note.sinceLast)
        text += QLatin1Char('\n') + note.sinceLast->text;
    if (note.people && !note.people->empty()) {
        QStringList lines;
        for (const auto &person : *note.people) {
            // With both parts the line reads "Name: headline — summary", with one of them the dash
            // is left out, and with neither just "Name: " remains.
            QStringList parts;
            if (person.headline)
                parts.append(*person.headline);
            if (person.summary)
                parts.append(*person.summary);
            lines.append(person.name + QStringLiteral(": ") + parts.join(QStringLiteral(" — ")));
        }
        text += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    return text;
}

SearchIndex::Doc SearchDocuments::prep(const PrepNote &note, const Meeting &meeting)
{
    // Dated by the meeting's start, so the prep note sorts on the same day as its meeting.
    return SearchIndex::Doc{prepID(meeting.id), SearchIndex::Kind::prep, meeting.id, meeting.title, prepLines(note),
                            QString(),          meeting.start};
}

QString SearchDocuments::userSentences(const NoteEdit &edit)
{
    return NoteDiff::userSentences(edit.base, edit.text).join(QLatin1Char('\n'));
}

SearchIndex::Doc SearchDocuments::note(const NoteEdit &edit, const QDateTime &at)
{
    // The meeting's id and title come from the edit itself, so a note can be indexed when its
    // meeting is not loaded.
    return SearchIndex::Doc{noteID(edit.meetingID), SearchIndex::Kind::note, edit.meetingID, edit.meetingTitle,
                            userSentences(edit),    QString(),               at};
}

QDateTime SearchDocuments::noteDate(const NoteEdit &edit, const QHash<QString, QDateTime> &loadedStarts,
                                    const QHash<QString, QDateTime> &storedDates)
{
    // A loaded start wins over a stored date, so a note follows its meeting when that has moved.
    if (const auto loaded = loadedStarts.constFind(edit.meetingID); loaded != loadedStarts.cend())
        return *loaded;
    if (const auto stored = storedDates.constFind(edit.meetingID); stored != storedDates.cend())
        return *stored;
    return edit.editedAt;
}

QString SearchDocuments::briefLines(const DailyBrief &brief)
{
    QStringList lines{brief.summary.value_or(QString())};
    for (const auto &item : brief.focus)
        lines.append(item.text);
    return lines.join(QLatin1Char('\n'));
}

QString SearchDocuments::briefTitle(const QDateTime &day, const QTimeZone &zone, const QLocale &locale)
{
    const QString date = withWeekday(DateStyle::abbreviatedMonthDay(day, zone, locale), day.toTimeZone(zone).date(), locale);
    return tr("Daily briefing · %1").arg(date);
}

std::optional<SearchIndex::Doc> SearchDocuments::brief(const DailyBrief &brief, const QDateTime &day,
                                                       const QTimeZone &zone, const QLocale &locale)
{
    if (!brief.summary)
        return std::nullopt;
    const QDate date = day.toTimeZone(zone).date();
    // The id uses brief.day, while the title and date use the day argument, so both must name the
    // same day. The date is the first moment of that day in the zone, whatever time was passed:
    // 15:00 on 5 March at UTC+1 gives 23:00 UTC on 4 March.
    return SearchIndex::Doc{briefID(brief.day),
                            SearchIndex::Kind::brief,
                            std::nullopt,
                            briefTitle(day, zone, locale),
                            briefLines(brief),
                            QString(),
                            date.startOfDay(zone).toUTC()};
}
