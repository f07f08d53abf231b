#include "Services/AI/AttendeeBrief.h"

#include "Models/RecordJSON.h"
#include "Support/JSONReader.h"

#include <QHashFunctions>

namespace {

void putDate(QJsonObject &object, const QString &key, const std::optional<QDateTime> &date)
{
    if (date)
        object.insert(key, iso8601(*date));
}

template <typename T>
void combineOptional(QtPrivate::QHashCombine &combine, size_t &seed, const std::optional<T> &value)
{
    seed = combine(seed, value.has_value());
    if (value)
        seed = combine(seed, *value);
}

} // namespace

QJsonObject AttendeeBrief::toJSON() const
{
    QJsonObject object{{QStringLiteral("email"), email}, {QStringLiteral("name"), name}};
    RecordJSON::put(object, QStringLiteral("photoURL"), photoURL);
    RecordJSON::put(object, QStringLiteral("headline"), headline);
    RecordJSON::put(object, QStringLiteral("summary"), summary);
    if (meetingsCount)
        object.insert(QStringLiteral("meetingsCount"), *meetingsCount);
    putDate(object, QStringLiteral("lastMeeting"), lastMeeting);
    RecordJSON::put(object, QStringLiteral("lastMeetingTitle"), lastMeetingTitle);
    putDate(object, QStringLiteral("lastEmail"), lastEmail);
    object.insert(QStringLiteral("isExternal"), isExternal);
    RecordJSON::put(object, QStringLiteral("companyDomain"), companyDomain);
    RecordJSON::put(object, QStringLiteral("companyAbout"), companyAbout);
    return object;
}

AttendeeBrief AttendeeBrief::fromJSON(const JSONReader &reader)
{
    AttendeeBrief brief;
    brief.email = reader.string(QStringLiteral("email"));
    brief.name = reader.string(QStringLiteral("name"));
    brief.photoURL = RecordJSON::optionalURL(reader, QStringLiteral("photoURL"));
    brief.headline = reader.optionalString(QStringLiteral("headline"));
    brief.summary = reader.optionalString(QStringLiteral("summary"));
    brief.meetingsCount = reader.optionalInteger(QStringLiteral("meetingsCount"));
    brief.lastMeeting = reader.optionalDate(QStringLiteral("lastMeeting"));
    brief.lastMeetingTitle = reader.optionalString(QStringLiteral("lastMeetingTitle"));
    brief.lastEmail = reader.optionalDate(QStringLiteral("lastEmail"));
    brief.isExternal = reader.boolean(QStringLiteral("isExternal"));
    brief.companyDomain = reader.optionalString(QStringLiteral("companyDomain"));
    brief.companyAbout = reader.optionalString(QStringLiteral("companyAbout"));
    return brief;
}

size_t qHash(const AttendeeBrief &brief, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, brief.email);
    seed = combine(seed, brief.name);
    seed = combine(seed, brief.photoURL.has_value());
    if (brief.photoURL)
        seed = combine(seed, brief.photoURL->toString(QUrl::FullyEncoded));
    combineOptional(combine, seed, brief.headline);
    combineOptional(combine, seed, brief.summary);
    combineOptional(combine, seed, brief.meetingsCount);
    seed = combine(seed, brief.lastMeeting.has_value());
    if (brief.lastMeeting)
        seed = combine(seed, brief.lastMeeting->toMSecsSinceEpoch());
    combineOptional(combine, seed, brief.lastMeetingTitle);
    seed = combine(seed, brief.lastEmail.has_value());
    if (brief.lastEmail)
        seed = combine(seed, brief.lastEmail->toMSecsSinceEpoch());
    seed = combine(seed, brief.isExternal);
    combineOptional(combine, seed, brief.companyDomain);
    combineOptional(combine, seed, brief.companyAbout);
    return seed;
}
