/*
 * Derives the short texts shown for one attendee from the record's fields, and turns the record
 * into JSON and back. An absent optional means "not known" and is kept apart from zero and from
 * empty text: it decides whether a line or badge appears, which keys are written and what enters
 * the hash. The writer, the reader and the hash each list the fields by hand, so a new field has
 * to be added to all three, while the defaulted comparison in the header picks it up by itself.
 */
#include "Services/AI/AttendeeBrief.h"

#include "Models/RecordJSON.h"
#include "Services/AI/DateStyle.h"
#include "Support/JSONReader.h"
#include "Support/TextCut.h"

#include <QCoreApplication>

#include <QHashFunctions>

namespace {

void putOptionalDate(QJsonObject &object, const QString &key, const std::optional<QDateTime> &date)
{
    if (date)
        object.insert(key, iso8601(*date));
}

// Mixes in whether there is a value before the value itself, so that an absent text and an empty
// one feed the hash differently. `seed` is updated in place.
template <typename T>
void combineOptional(QtPrivate::QHashCombine &combine, size_t &seed, const std::optional<T> &value)
{
    seed = combine(seed, value.has_value());
    if (value)
        seed = combine(seed, *value);
}

} // namespace

std::optional<QString> AttendeeBrief::historyLine(const QTimeZone &zone, const QLocale &locale) const
{
    if (summary || !meetingsCount || *meetingsCount <= 0 || !lastMeeting)
        return std::nullopt;
    const QString date = DateStyle::abbreviatedMonthDay(*lastMeeting, zone, locale);
    QString titlePart;
    if (lastMeetingTitle) {
        QString title = *lastMeetingTitle;
        // A title of exactly 40 characters stays whole; one of 41 is cut to its first 40 and
        // trimmed, so that no space stands before the ellipsis.
        if (TextCut::characterCount(title) > maxHistoryTitleCharacters)
            title = TextCut::prefix(title, maxHistoryTitleCharacters).trimmed() + QStringLiteral("…");
        titlePart = QStringLiteral(" · ") + title;
    }
    // One arg() call fills both places in a single pass, so a title that itself contains "%1" is
    // shown as it is. Chained calls would fill it in.
    if (*meetingsCount == 1)
        return QCoreApplication::translate("AttendeeBrief", "1 meeting this year · last %1%2").arg(date, titlePart);
    return QCoreApplication::translate("AttendeeBrief", "%1 meetings this year · last %2%3")
        .arg(QString::number(*meetingsCount), date, titlePart);
}

std::optional<QString> AttendeeBrief::meetingBadge() const
{
    if (!meetingsCount)
        return std::nullopt;
    if (*meetingsCount == 0)
        return QCoreApplication::translate("AttendeeBrief", "First meeting");
    // The count covers earlier meetings only, so this one comes a step later: 2 past meetings give
    // "3rd meeting". Colleagues with past meetings, and a negative count, fall through to no
    // badge.
    if (*meetingsCount > 0 && isExternal)
        return QCoreApplication::translate("AttendeeBrief", "%1 meeting").arg(ordinal(*meetingsCount + 1));
    return std::nullopt;
}

QString AttendeeBrief::ordinal(qint64 n)
{
    const qint64 hundreds = n % 100;
    const char *key = QT_TRANSLATE_NOOP("AttendeeBrief", "%1th");
    // The teens are tested on the last two digits before the last digit is looked at: 111 leaves
    // 11 and keeps "th", while 121 leaves 21, passes the test and gets "st" from its final 1.
    if (hundreds != 11 && hundreds != 12 && hundreds != 13) {
        switch (n % 10) {
        case 1:
            key = QT_TRANSLATE_NOOP("AttendeeBrief", "%1st");
            break;
        case 2:
            key = QT_TRANSLATE_NOOP("AttendeeBrief", "%1nd");
            break;
        case 3:
            key = QT_TRANSLATE_NOOP("AttendeeBrief", "%1rd");
            break;
        default:
            break;
        }
    }
    // The key is a variable here, so the translation tools can't collect it from this call; the
    // QT_TRANSLATE_NOOP marks above list the four literals for them under the same context.
    return QCoreApplication::translate("AttendeeBrief", key).arg(n);
}

QJsonObject AttendeeBrief::toJSON() const
{
    QJsonObject object{{QStringLiteral("email"), email}, {QStringLiteral("name"), name}};
    RecordJSON::put(object, QStringLiteral("photoURL"), photoURL);
    RecordJSON::put(object, QStringLiteral("headline"), headline);
    RecordJSON::put(object, QStringLiteral("summary"), summary);
    // Zero is written and only an unknown count is left out, since meetingBadge() reads 0 as a
    // first meeting and an absent count as nothing to show.
    if (meetingsCount)
        object.insert(QStringLiteral("meetingsCount"), *meetingsCount);
    putOptionalDate(object, QStringLiteral("lastMeeting"), lastMeeting);
    RecordJSON::put(object, QStringLiteral("lastMeetingTitle"), lastMeetingTitle);
    putOptionalDate(object, QStringLiteral("lastEmail"), lastEmail);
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
    // QDateTime compares equal for the same instant in different time zones, so the instant in
    // milliseconds is hashed; equal briefs must give equal hashes.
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
