/*
 * Turns a daily brief, with its focus items, day statistics and sources, into a JSON object and
 * back. The brief hands one date coding down to its nested records, and the JSON does not say
 * which was used, so reading needs the coding that writing had. Each key written here is read by
 * the matching fromJSON, so the two sides must change together.
 */
#include "Services/AI/DailyBrief.h"

#include "Models/RecordJSON.h"
#include "Support/JSONReader.h"

#include <QJsonArray>

QJsonObject DailyBrief::Focus::toJSON(BriefDateCoding coding) const
{
    QJsonObject object{{QStringLiteral("text"), text}};
    RecordJSON::put(object, QStringLiteral("meetingID"), meetingID);
    // Without a time the key is left out, which readOptional turns back into no time.
    if (time)
        object.insert(QStringLiteral("time"), BriefDates::write(*time, coding));
    return object;
}

DailyBrief::Focus DailyBrief::Focus::fromJSON(const JSONReader &reader, BriefDateCoding coding)
{
    Focus focus;
    focus.text = reader.string(QStringLiteral("text"));
    focus.meetingID = reader.optionalString(QStringLiteral("meetingID"));
    focus.time = BriefDates::readOptional(reader, QStringLiteral("time"), coding);
    return focus;
}

QString DailyBrief::Source::id() const
{
    // Meeting "m1", kind email and text "Hi" give "m1|email|Hi". Title and time take no part, so
    // sources differing only in those share an id.
    return meetingID + u'|' + rawValue(kind) + u'|' + text;
}

QString DailyBrief::Source::rawValue(Kind kind)
{
    // These words go into the stored JSON and into id(), and kindFromRaw must accept the same
    // ones; renaming one makes existing records unreadable.
    return kind == Kind::email ? QStringLiteral("email") : QStringLiteral("prepNote");
}

// The match is exact and case-sensitive: "Email" gives none, which fromJSON treats as corrupted
// data.
std::optional<DailyBrief::Source::Kind> DailyBrief::Source::kindFromRaw(const QString &raw)
{
    if (raw == u"prepNote")
        return Kind::prepNote;
    if (raw == u"email")
        return Kind::email;
    return std::nullopt;
}

QJsonObject DailyBrief::Source::toJSON(BriefDateCoding coding) const
{
    return QJsonObject{{QStringLiteral("meetingID"), meetingID},
                       {QStringLiteral("meetingTitle"), meetingTitle},
                       {QStringLiteral("time"), BriefDates::write(time, coding)},
                       {QStringLiteral("kind"), rawValue(kind)},
                       {QStringLiteral("text"), text}};
}

DailyBrief::Source DailyBrief::Source::fromJSON(const JSONReader &reader, BriefDateCoding coding)
{
    Source source;
    source.meetingID = reader.string(QStringLiteral("meetingID"));
    source.meetingTitle = reader.string(QStringLiteral("meetingTitle"));
    source.time = BriefDates::read(reader.at(QStringLiteral("time")), coding);
    // The reader of this one value is kept so that a failure is raised on "kind" itself, not on
    // the whole source.
    const JSONReader kind = reader.at(QStringLiteral("kind"));
    const auto parsed = kindFromRaw(kind.toString());
    if (!parsed)
        kind.fail(DecodingError::Kind::dataCorrupted,
                  QStringLiteral("Cannot initialize Kind from invalid String value %1").arg(kind.toString()));
    source.kind = *parsed;
    source.text = reader.string(QStringLiteral("text"));
    return source;
}

QJsonObject DailyBrief::toJSON(BriefDateCoding coding) const
{
    // Written even when empty, as [], because fromJSON reads "focus" as a required array.
    QJsonArray focusArray;
    for (const auto &item : focus)
        focusArray.append(item.toJSON(coding));
    QJsonObject object{{QStringLiteral("day"), day},
                       {QStringLiteral("generatedAt"), BriefDates::write(generatedAt, coding)},
                       {QStringLiteral("focus"), focusArray},
                       {QStringLiteral("stats"), stats.toJSON(coding)}};
    RecordJSON::put(object, QStringLiteral("summary"), summary);
    // No list and an empty list stay distinct: the first writes no key, the second writes [].
    if (sources) {
        QJsonArray sourceArray;
        for (const auto &source : *sources)
            sourceArray.append(source.toJSON(coding));
        object.insert(QStringLiteral("sources"), sourceArray);
    }
    return object;
}

DailyBrief DailyBrief::fromJSON(const JSONReader &reader, BriefDateCoding coding)
{
    DailyBrief brief;
    brief.day = reader.string(QStringLiteral("day"));
    brief.generatedAt = BriefDates::read(reader.at(QStringLiteral("generatedAt")), coding);
    brief.summary = reader.optionalString(QStringLiteral("summary"));
    for (const auto &item : reader.array(QStringLiteral("focus")))
        brief.focus.push_back(Focus::fromJSON(item, coding));
    brief.stats = DayStats::fromJSON(reader.at(QStringLiteral("stats")), coding);
    // The list is assigned even if the array held no items, so an empty one does not turn into an
    // absent one.
    if (auto items = reader.optionalArray(QStringLiteral("sources"))) {
        std::vector<Source> sources;
        for (const auto &item : *items)
            sources.push_back(Source::fromJSON(item, coding));
        brief.sources = std::move(sources);
    }
    return brief;
}
