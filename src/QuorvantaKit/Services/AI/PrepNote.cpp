/*
 * Converts a note to JSON and back, writes its footer line and hashes it. The two JSON directions
 * must agree on key names, and the nested sources, attendee briefs and recap convert themselves
 * through their own toJSON and fromJSON. The hash functions take in the fields that the default
 * equality compares, so equal notes hash alike.
 */
#include "Services/AI/PrepNote.h"

#include "Services/AI/DateStyle.h"
#include "Support/JSONReader.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QJsonArray>

namespace {

// `one` and `many` are texts of the PrepNote context, marked where they are
// written (QT_TRANSLATE_NOOP) so that the translation tools see them.
QString countText(qint64 count, const char *one, const char *many)
{
    // The singular text has no placeholder, so the number is filled in only for the other one: 1
    // gives "1 email", 3 gives "3 emails".
    if (count == 1)
        return QCoreApplication::translate("PrepNote", one);
    return QCoreApplication::translate("PrepNote", many).arg(count);
}

} // namespace

QJsonObject PrepNote::SinceLast::toJSON() const
{
    return QJsonObject{{QStringLiteral("previousDate"), iso8601(previousDate)}, {QStringLiteral("text"), text}};
}

PrepNote::SinceLast PrepNote::SinceLast::fromJSON(const JSONReader &reader)
{
    SinceLast recap;
    recap.previousDate = reader.date(QStringLiteral("previousDate"));
    recap.text = reader.string(QStringLiteral("text"));
    return recap;
}

QString PrepNote::sourceSummary(const QDateTime &now, const QTimeZone &zone, const QLocale &locale) const
{
    // A count of zero adds no part; with both at zero the list stays empty and the line falls back
    // to the invite wording.
    QStringList parts;
    if (emailCount > 0)
        parts << countText(emailCount, QT_TRANSLATE_NOOP("PrepNote", "1 email"),
                           QT_TRANSLATE_NOOP("PrepNote", "%1 emails"));
    if (slackCount > 0)
        parts << countText(slackCount, QT_TRANSLATE_NOOP("PrepNote", "1 Slack message"),
                           QT_TRANSLATE_NOOP("PrepNote", "%1 Slack messages"));

    const QString separator = QStringLiteral(" \u00B7 ");
    const QString lead = parts.isEmpty() ? QCoreApplication::translate("PrepNote", "From the invite only")
                                         : QCoreApplication::translate("PrepNote", "From %1").arg(parts.join(separator));

    // Both instants are moved to the zone before their dates are compared, because the zone
    // decides where a day ends: 23:30 UTC and 00:30 UTC an hour later fall on one day in New York
    // but on two in London in winter.
    const bool today = generatedAt.toTimeZone(zone).date() == now.toTimeZone(zone).date();
    const QString when = today ? DateStyle::shortTime(generatedAt, zone, locale)
                               : DateStyle::abbreviatedDateTime(generatedAt, zone, locale);
    return lead + separator + when;
}

QJsonObject PrepNote::toJSON() const
{
    QJsonArray sourceArray;
    for (const auto &source : sources)
        sourceArray.append(source.toJSON());
    // These eight keys are written even when their values are empty, since fromJSON requires each
    // of them.
    QJsonObject object{{QStringLiteral("meetingID"), meetingID},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("generatedAt"), iso8601(generatedAt)},
                       {QStringLiteral("emailCount"), emailCount},
                       {QStringLiteral("slackCount"), slackCount},
                       {QStringLiteral("sources"), sourceArray},
                       {QStringLiteral("warnings"), QJsonArray::fromStringList(warnings)}};
    // A list that is present but empty is written as [], which keeps it distinct from no list at
    // all when the note is read back.
    if (people) {
        QJsonArray peopleArray;
        for (const auto &brief : *people)
            peopleArray.append(brief.toJSON());
        object.insert(QStringLiteral("people"), peopleArray);
    }
    if (sinceLast)
        object.insert(QStringLiteral("sinceLast"), sinceLast->toJSON());
    return object;
}

PrepNote PrepNote::fromJSON(const JSONReader &reader)
{
    PrepNote note;
    note.meetingID = reader.string(QStringLiteral("meetingID"));
    note.version = reader.string(QStringLiteral("version"));
    note.text = reader.string(QStringLiteral("text"));
    note.generatedAt = reader.date(QStringLiteral("generatedAt"));
    note.emailCount = reader.integer(QStringLiteral("emailCount"));
    note.slackCount = reader.integer(QStringLiteral("slackCount"));
    for (const auto &item : reader.array(QStringLiteral("sources")))
        note.sources.push_back(PrepSource::fromJSON(item));
    for (const auto &item : reader.array(QStringLiteral("warnings")))
        note.warnings << item.toString();
    // The briefs are gathered in a local vector and then assigned, so an empty array still sets
    // people, while a missing key or null leaves it unset.
    if (auto people = reader.optionalArray(QStringLiteral("people"))) {
        std::vector<AttendeeBrief> briefs;
        for (const auto &item : *people)
            briefs.push_back(AttendeeBrief::fromJSON(item));
        note.people = std::move(briefs);
    }
    if (auto recap = reader.optional(QStringLiteral("sinceLast")))
        note.sinceLast = SinceLast::fromJSON(*recap);
    return note;
}

size_t qHash(const PrepNote::SinceLast &sinceLast, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // The instant is hashed, not the zone, to agree with QDateTime's equality: 10:00 UTC and 12:00
    // at UTC+2 are equal and must give the same hash.
    seed = combine(seed, sinceLast.previousDate.toMSecsSinceEpoch());
    seed = combine(seed, sinceLast.text);
    return seed;
}

// A field added to PrepNote joins the default equality by itself, but has to be added by hand here
// and in both JSON methods. Leaving it out here only costs more collisions; leaving it out there
// loses it on storage.
size_t qHash(const PrepNote &note, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, note.meetingID);
    seed = combine(seed, note.version);
    seed = combine(seed, note.text);
    seed = combine(seed, note.generatedAt.toMSecsSinceEpoch());
    seed = combine(seed, note.emailCount);
    seed = combine(seed, note.slackCount);
    for (const auto &source : note.sources)
        seed = combine(seed, source);
    // The count marks where this list ends and the next begins, and gives an empty list a step of
    // its own.
    seed = combine(seed, note.sources.size());
    for (const auto &warning : note.warnings)
        seed = combine(seed, warning);
    seed = combine(seed, note.warnings.size());
    // The flag separates a note without people from one with an empty list, which equality also
    // tells apart.
    seed = combine(seed, note.people.has_value());
    if (note.people) {
        for (const auto &brief : *note.people)
            seed = combine(seed, brief);
        seed = combine(seed, note.people->size());
    }
    seed = combine(seed, note.sinceLast.has_value());
    if (note.sinceLast)
        seed = combine(seed, *note.sinceLast);
    return seed;
}
