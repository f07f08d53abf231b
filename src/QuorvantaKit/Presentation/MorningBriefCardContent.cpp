/*
 * Turns a brief, its day statistics and a few flags into the values the card shows: visible parts,
 * chips, time texts, grouped sources and the record that goes with a rating. The functions are
 * static and hold no changing state, so they can be called in any order. shortTime() drops zero
 * minutes and serves the free-window chip, while focus rows and source headings use
 * plainShortTime() and keep them.
 */
#include "Presentation/MorningBriefCardContent.h"

#include "Presentation/MeetingCount.h"
#include "Presentation/SymbolName.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

// An existing brief stays on show while another is made: loading then turns on the spinner and
// takes away rating and regenerate, but the body remains content. Without a brief the spinner flag
// stays false even while loading, because the body is the loading line instead.
MorningBriefCardContent::Layout MorningBriefCardContent::layout(bool isLoading, bool brief, bool summary,
                                                                bool canRegenerate)
{
    Layout l;
    l.timeMade = brief;
    l.rating = brief && !isLoading;
    l.spinner = brief && isLoading;
    l.regenerate = !isLoading && canRegenerate;
    if (isLoading && !brief)
        l.body = Body::loadingLine;
    else if (!brief)
        l.body = Body::nothing;
    else
        l.body = Body::content;
    // The other bodies keep the default Summary::none. So does content whose summary is missing
    // while loading or without canRegenerate, so the retry line appears only where regeneration is
    // offered too.
    if (l.body == Body::content) {
        if (summary)
            l.summary = Summary::text;
        else if (canRegenerate && !isLoading)
            l.summary = Summary::retryLine;
    }
    return l;
}

QList<MorningBriefCardContent::Chip> MorningBriefCardContent::chips(const DayStats &stats, bool includeFree)
{
    QList<Chip> chips;
    // Added without a condition, so the list is never empty, even when the count is zero.
    chips.append({u"calendar"_symbol, Tint::secondary, MeetingCount::label(stats.count)});
    if (stats.totalMinutes > 0)
        chips.append({u"clock"_symbol, Tint::secondary, stats.hoursText()});
    if (includeFree && stats.freeStart && stats.freeEnd)
        chips.append({u"cup.and.saucer"_symbol, Tint::secondary,
                      tr("Free %1–%2").arg(shortTime(*stats.freeStart), shortTime(*stats.freeEnd))});
    if (stats.hostingCount > 0)
        chips.append({u"crown.fill"_symbol, Tint::orange, QString::number(stats.hostingCount)});
    return chips;
}

QString MorningBriefCardContent::plainShortTime(const QDateTime &time)
{
    return QLocale().toString(time.toLocalTime().time(), QLocale::ShortFormat);
}

QString MorningBriefCardContent::shortTime(const QDateTime &time)
{
    // The minute is tested after conversion, since a zone offset can change it. An invalid time
    // has minute -1 and so takes the plain path.
    const QTime local = time.toLocalTime().time();
    if (local.minute() != 0)
        return plainShortTime(time);
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Twenty-four-hour clocks have no day period: the hour alone would read
    // as a bare number, so they keep the minutes.
    if (!format.contains(QLatin1String("AP"), Qt::CaseInsensitive) && !format.contains(QLatin1Char('a')))
        return plainShortTime(time);
    // Drop the minutes and the separator before them ("h:mm AP" → "h AP").
    static const QRegularExpression minutes(QStringLiteral("[:.]mm"));
    // With "h:mm AP", 9:00 becomes "9 AM".
    format.remove(minutes);
    QString text = locale.toString(local, format).trimmed();
    if (locale.language() == QLocale::Korean)
        text += QStringLiteral("시");
    return text;
}

QString MorningBriefCardContent::focusTime(const DailyBrief::Focus &item)
{
    return item.time ? plainShortTime(*item.time) : QStringLiteral("•");
}

QString MorningBriefCardContent::focusHelp(const DailyBrief::Focus &item)
{
    return item.meetingID ? tr("Open this meeting's prep note") : QString();
}

std::vector<std::vector<DailyBrief::Source>>
MorningBriefCardContent::sourceGroups(const std::vector<DailyBrief::Source> &sources)
{
    std::vector<std::vector<DailyBrief::Source>> groups;
    // Maps a meeting ID to its position in groups. The positions hold only until the sort below,
    // so no look-up may follow it.
    QHash<QString, std::size_t> index;
    for (const auto &source : sources) {
        const auto found = index.constFind(source.meetingID);
        if (found == index.constEnd()) {
            index.insert(source.meetingID, groups.size());
            groups.push_back({source});
        } else {
            groups[*found].push_back(source);
        }
    }
    // front() is valid because a group is created with its first source in it. The sort must be
    // stable to keep first-appearance order for equal times.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        return a.front().time.toMSecsSinceEpoch() < b.front().time.toMSecsSinceEpoch();
    });
    return groups;
}

QString MorningBriefCardContent::groupHeading(const DailyBrief::Source &first)
{
    // Both values go in through one arg() call, so a "%1" inside a meeting title is not taken for
    // a placeholder.
    return tr("%1  %2").arg(plainShortTime(first.time), first.meetingTitle);
}

QString MorningBriefCardContent::ratingIdentity(const DailyBrief &brief)
{
    const double seconds = double(brief.generatedAt.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, without a terminator,
    // hence the length from result.ptr. 1700000001500 ms gives "1700000001.5"; 1700000001000 ms
    // gives "1700000001", which gains ".0" below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString number = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')) && std::isfinite(seconds))
        number += QStringLiteral(".0");
    return brief.day + QLatin1Char('|') + number;
}

FeedbackContext MorningBriefCardContent::ratingContext(const DailyBrief &brief, const QDateTime &now,
                                                       const QString &model)
{
    FeedbackContext context;
    context.feature = QStringLiteral("brief");
    context.fields = {
        {QStringLiteral("day"), brief.day},
        {QStringLiteral("model"), model},
        {QStringLiteral("meetings"), QString::number(brief.stats.count)},
        {QStringLiteral("focus"), QString::number(qsizetype(brief.focus.size()))},
        {QStringLiteral("sources"), QString::number(brief.sources ? qsizetype(brief.sources->size()) : 0)},
        {QStringLiteral("summary"), brief.summary ? QStringLiteral("true") : QStringLiteral("false")},
        // Whole minutes, cut toward zero.
        {QStringLiteral("age_min"), QString::number(brief.generatedAt.msecsTo(now) / 60000)},
    };
    return context;
}

QString MorningBriefCardContent::ratingPrompt()
{
    // tr() looks texts up under the context MorningBriefCard declared in the header, not under the
    // class name.
    return tr("What was off about this briefing?");
}

QString MorningBriefCardContent::loadingText()
{
    return tr("Putting the day together…");
}

QString MorningBriefCardContent::summaryFailedText()
{
    return tr("Couldn't write the summary.");
}

QString MorningBriefCardContent::retryTitle()
{
    return tr("Try again");
}

QString MorningBriefCardContent::regenerateHelp()
{
    return tr("Regenerate");
}

QString MorningBriefCardContent::hideHelp()
{
    return tr("Hide");
}

QString MorningBriefCardContent::sourcesTitle()
{
    return tr("Sources");
}
