/*
 * Checks the value types behind prep notes: their JSON form, equality and hashing, the error for a
 * missing AI service, and the texts shown for sources and dates. Most note tests start from one
 * fully filled note, change a single part of it and decode, compare or print the result. Decoding
 * is strict, so one bad part fails the whole document, while optional parts may be absent. Texts
 * are checked with an explicit locale and time zone, so the machine's own settings do not decide
 * the result.
 */
#include "Services/AI/DateStyle.h"
#include "Services/AI/ManagedAI.h"
#include "Services/AI/PrepError.h"
#include "Services/AI/PrepNote.h"
#include "Support/JSONReader.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QTranslator>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace PrepNoteTestCases {

using namespace Qt::StringLiterals;

namespace {

// Expects ISO text ending in `Z`; without it Qt would read the text as local time and the result
// would depend on the machine.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Fills the optional parts too, so a field forgotten in encoding, decoding or comparison shows up.
// The two sources differ in kind and in having a link, and the text holds Korean and an emoji to
// test the encoding.
PrepNote fullNote()
{
    PrepNote note;
    note.meetingID = QStringLiteral("primary|evt1");
    note.version = QStringLiteral("abc@1772438400#p14");
    note.text = QStringLiteral("본인 팀이 출시 일정을 확정해야 합니다. 🚀");
    note.generatedAt = utc("2026-03-02T08:15:30Z");
    note.emailCount = 2;
    note.slackCount = 1;
    note.sources = {
        {QStringLiteral("e-m1"), PrepSource::Kind::email, QStringLiteral("Launch plan — Mina"),
         QUrl(QStringLiteral("https://mail.google.com/mail/u/0/#all/t1"))},
        {QStringLiteral("s-p1"), PrepSource::Kind::slack, QStringLiteral("#launch · Jun: ship it"), std::nullopt},
    };
    note.warnings = {QStringLiteral("Gmail: The request timed out.")};
    AttendeeBrief brief;
    brief.email = QStringLiteral("Mina@Example.com");
    brief.name = QStringLiteral("Mina Park");
    brief.headline = QStringLiteral("PM, Launch");
    brief.meetingsCount = 3;
    brief.lastMeeting = utc("2026-02-20T01:00:00Z");
    brief.isExternal = true;
    brief.companyDomain = QStringLiteral("example.com");
    note.people = std::vector<AttendeeBrief>{brief};
    note.sinceLast = PrepNote::SinceLast{utc("2026-02-23T08:00:00Z"), QStringLiteral("Last time: budget agreed.")};
    return note;
}

PrepNote decode(const QJsonObject &object)
{
    return PrepNote::fromJSON(JSONReader(object));
}

// Goes through bytes rather than handing the object straight back, so that text encoding and
// parsing are covered as well as the mapping of fields.
PrepNote roundTrip(const PrepNote &note)
{
    const QByteArray bytes = QJsonDocument(note.toJSON()).toJson(QJsonDocument::Compact);
    return PrepNote::fromJSON(JSONReader::parse(bytes));
}

} // namespace

TEST(PrepNote, RoundTripsEveryFieldThroughItsJSONForm)
{
    const PrepNote note = fullNote();
    EXPECT_EQ(roundTrip(note), note);
    // Equal notes must hash alike, or a note read back would not be found in a hash table.
    EXPECT_EQ(qHash(roundTrip(note)), qHash(note));

    const QJsonObject json = note.toJSON();
    EXPECT_EQ(json.value(QStringLiteral("generatedAt")).toString(), QStringLiteral("2026-03-02T08:15:30Z"));
    const QJsonObject slack = json.value(QStringLiteral("sources")).toArray().at(1).toObject();
    EXPECT_EQ(slack.value(QStringLiteral("kind")).toString(), QStringLiteral("slack"));
    // An absent link leaves the key out; it is not written as null or as an empty string.
    EXPECT_FALSE(slack.contains(QStringLiteral("url")));
    EXPECT_EQ(json.value(QStringLiteral("sinceLast")).toObject().value(QStringLiteral("previousDate")).toString(),
              QStringLiteral("2026-02-23T08:00:00Z"));
}

TEST(PrepNote, LeavesOutAbsentOptionalsAndReadsThemBackAbsent)
{
    PrepNote note = fullNote();
    note.people.reset();
    note.sinceLast.reset();
    const QJsonObject json = note.toJSON();
    EXPECT_FALSE(json.contains(QStringLiteral("people")));
    EXPECT_FALSE(json.contains(QStringLiteral("sinceLast")));
    const PrepNote back = decode(json);
    EXPECT_FALSE(back.people.has_value());
    EXPECT_FALSE(back.sinceLast.has_value());
    EXPECT_EQ(back, note);

    // Null counts as absent for the optional parts, so both spellings decode to the same note.
    QJsonObject withNulls = json;
    withNulls.insert(QStringLiteral("people"), QJsonValue::Null);
    withNulls.insert(QStringLiteral("sinceLast"), QJsonValue::Null);
    EXPECT_EQ(decode(withNulls), note);

    // An empty list of briefs is present, not absent.
    note.people = std::vector<AttendeeBrief>{};
    // The two states must stay apart in the file: an empty list says that people were stored and
    // there were none.
    EXPECT_EQ(roundTrip(note), note);
    EXPECT_NE(roundTrip(note), fullNote());
}

TEST(PrepNote, FailsWithoutAnyRequiredKey)
{
    // The two counts and the two lists are required even when zero or empty; a missing one is an
    // error and does not fall back to a default.
    for (const char *key : {"meetingID", "version", "text", "generatedAt", "emailCount", "slackCount", "sources", "warnings"}) {
        QJsonObject json = fullNote().toJSON();
        json.remove(QString::fromLatin1(key));
        EXPECT_THROW(decode(json), DecodingError) << key;
    }
    // Mistyped required members fail as well.
    QJsonObject json = fullNote().toJSON();
    // A number written as text is not converted.
    json.insert(QStringLiteral("emailCount"), QStringLiteral("2"));
    EXPECT_THROW(decode(json), DecodingError);
}

TEST(PrepNote, ABadSourceOrRecapFailsTheWholeDocument)
{
    // Qt's JSON values are copies, so each level that is changed has to be put back into the one
    // above it.
    const auto withSourceKind = [](const QString &kind) {
        QJsonObject json = fullNote().toJSON();
        QJsonArray sources = json.value(QStringLiteral("sources")).toArray();
        QJsonObject first = sources.at(0).toObject();
        first.insert(QStringLiteral("kind"), kind);
        sources.replace(0, first);
        json.insert(QStringLiteral("sources"), sources);
        return json;
    };
    // A valid kind passes after the same edit, which shows that the failures below come from the
    // kind and not from the rebuilding.
    EXPECT_NO_THROW(decode(withSourceKind(QStringLiteral("slack"))));
    // Kinds must match exactly, including case, and an unknown one is not mapped to a default.
    for (const char *kind : {"Email", "mail", "", "gmail"})
        EXPECT_THROW(decode(withSourceKind(QString::fromLatin1(kind))), DecodingError) << kind;

    // The recap as a whole may be absent, but once present it needs both of its members.
    for (const char *key : {"previousDate", "text"}) {
        QJsonObject json = fullNote().toJSON();
        QJsonObject recap = json.value(QStringLiteral("sinceLast")).toObject();
        recap.remove(QString::fromLatin1(key));
        json.insert(QStringLiteral("sinceLast"), recap);
        EXPECT_THROW(decode(json), DecodingError) << key;
    }

    // The file of notes keyed by meeting id does not decode when one note is bad.
    QJsonObject good = fullNote().toJSON();
    QJsonObject bad = good;
    bad.remove(QStringLiteral("warnings"));
    const QJsonObject file{{QStringLiteral("a"), good}, {QStringLiteral("b"), bad}};
    const JSONReader reader(file);
    // Keys come sorted, so `a` decodes first and the loop then throws at `b`.
    EXPECT_THROW(
        {
            for (const QString &key : file.keys())
                PrepNote::fromJSON(reader.at(key));
        },
        DecodingError);
}

TEST(PrepNote, ReportsThePathOfABadValue)
{
    QJsonObject json = fullNote().toJSON();
    QJsonArray sources = json.value(QStringLiteral("sources")).toArray();
    QJsonObject second = sources.at(1).toObject();
    second.remove(QStringLiteral("title"));
    sources.replace(1, second);
    json.insert(QStringLiteral("sources"), sources);
    try {
        decode(json);
        FAIL() << "decoded";
    } catch (const DecodingError &error) {
        // Array positions count from zero, so the second source is `sources.1`, and the path ends
        // in the key that is missing.
        EXPECT_EQ(error.path(), QStringLiteral("sources.1.title"));
    }
}

TEST(PrepNote, ComparesEveryFieldInOrder)
{
    const PrepNote note = fullNote();

    PrepNote reordered = note;
    // Same sources, other order: lists compare by position, not as sets.
    std::swap(reordered.sources[0], reordered.sources[1]);
    EXPECT_NE(reordered, note);

    PrepSource withURL = note.sources[1];
    withURL.url = QUrl(QStringLiteral("https://slack.example/p1"));
    EXPECT_NE(withURL, note.sources[1]);
    // Hashes of unequal values may collide in general; for this pair the difference shows that the
    // link takes part in the hash.
    EXPECT_NE(qHash(withURL), qHash(note.sources[1]));

    PrepNote otherBrief = note;
    (*otherBrief.people)[0].summary = QStringLiteral("New.");
    EXPECT_NE(otherBrief, note);

    PrepNote laterRecap = note;
    // A single second is enough to make two notes unequal.
    laterRecap.sinceLast->previousDate = laterRecap.sinceLast->previousDate.addSecs(1);
    EXPECT_NE(laterRecap, note);

    PrepNote otherWarnings = note;
    otherWarnings.warnings.clear();
    EXPECT_NE(otherWarnings, note);
}

TEST(AttendeeBrief, RequiresEmailNameAndIsExternalOnly)
{
    const QJsonObject minimal{{QStringLiteral("email"), QStringLiteral("a@b.co")},
                              {QStringLiteral("name"), QStringLiteral("A")},
                              {QStringLiteral("isExternal"), false}};
    const AttendeeBrief brief = AttendeeBrief::fromJSON(JSONReader(minimal));
    // The address serves as the brief's identity.
    EXPECT_EQ(brief.id(), QStringLiteral("a@b.co"));
    EXPECT_FALSE(brief.meetingsCount.has_value());
    // Writes back the same three keys, so absent optionals add nothing to the file.
    EXPECT_EQ(brief.toJSON(), minimal);
    for (const char *key : {"email", "name", "isExternal"}) {
        QJsonObject json = minimal;
        json.remove(QString::fromLatin1(key));
        EXPECT_THROW(AttendeeBrief::fromJSON(JSONReader(json)), DecodingError) << key;
    }
}

TEST(PrepError, DescribesTheMissingAIServiceAndEqualsItself)
{
    const PrepError error = PrepError::missingAPIKey();
    // One sentence for one state: a failed prep note and a search answer
    // read the same, in English and in Korean.
    EXPECT_EQ(error.description(), "The Quorvanta AI service is not configured.");
    // The error was created before the translator is installed and still reads in Korean below, so
    // its text has to be looked up on each call and not stored in the error.
    QTranslator korean;
    ASSERT_TRUE(korean.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    QCoreApplication::installTranslator(&korean);
    const QString koreanPrep = error.description();
    const QString koreanSession = ManagedAI::ManagedError::notAvailable().description();
    // Removed before the comparisons, so that the translation does not reach the tests that run
    // later.
    QCoreApplication::removeTranslator(&korean);
    EXPECT_EQ(koreanPrep, koreanSession);
    EXPECT_EQ(koreanPrep, "Quorvanta AI 서비스가 설정되어 있지 않습니다.");
    EXPECT_EQ(error.typeName(), QStringLiteral("QuorvantaKit.PrepError"));
    EXPECT_TRUE(error == PrepError::missingAPIKey());
    // Callers that catch the general `Error` get this one as well.
    EXPECT_THROW(throw PrepError::missingAPIKey(), Error);
}

namespace {

// `lead` is the part of the summary before the time, given in UTF-8.
struct SummaryCase {
    qint64 emails;
    qint64 slack;
    const char *lead;
};

} // namespace

// The summary names the sources with a count above zero and then the time, adding the date only
// when the reader's day differs from the note's. Days are those of the given zone, not of UTC.
TEST(PrepNote, SummarisesItsSourcesAndTime)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QTimeZone seoul("Asia/Seoul");
    PrepNote note = fullNote();
    note.generatedAt = utc("2026-03-02T00:15:00Z"); // 09:15 in Seoul
    const QDateTime laterThatDay = utc("2026-03-02T14:59:00Z"); // 23:59 in Seoul
    // Formatted by the locale and not written out, because the exact space before AM depends on
    // the locale data Qt uses.
    const QString time = locale.toString(QTime(9, 15), QLocale::ShortFormat);

    // Covers singular and plural for both kinds. A zero count drops its part, negative counts are
    // treated like zero, and with neither kind left the text falls back to the invite.
    const SummaryCase cases[] = {
        {0, 0, "From the invite only"},
        {1, 0, "From 1 email"},
        {3, 1, "From 3 emails \u00B7 1 Slack message"},
        {0, 2, "From 2 Slack messages"},
        {-1, -4, "From the invite only"},
        {1, 1, "From 1 email \u00B7 1 Slack message"},
    };
    for (const auto &c : cases) {
        note.emailCount = c.emails;
        note.slackCount = c.slack;
        EXPECT_EQ(note.sourceSummary(laterThatDay, seoul, locale), QString::fromUtf8(c.lead) + u" \u00B7 "_s + time)
            << c.emails << " " << c.slack;
    }

    // The next day in Seoul (still the same UTC day) shows the date as well.
    note.emailCount = 0;
    note.slackCount = 0;
    // Midnight on 3 March in Seoul, one minute after the last moment used above, so this is the
    // first instant that needs the date.
    const QDateTime nextSeoulDay = utc("2026-03-02T15:00:00Z");
    EXPECT_EQ(note.sourceSummary(nextSeoulDay, seoul, locale),
              u"From the invite only \u00B7 Mar 2, 2026 "_s + time);
}

// The locale's long form loses its weekday and shortens the month, but keeps its own order and
// punctuation: the German day still comes first with its full stop.
TEST(DateStyle, AbbreviatesTheLocalesLongDate)
{
    EXPECT_EQ(DateStyle::abbreviatedDateFormat(QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("MMM d, yyyy"));
    EXPECT_EQ(DateStyle::abbreviatedDateFormat(QLocale(QLocale::Korean, QLocale::SouthKorea)), u"yyyy년 M월 d일"_s);
    EXPECT_EQ(DateStyle::abbreviatedDateFormat(QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("d. MMM yyyy"));
    const QDateTime instant = utc("2026-03-02T00:15:00Z");
    // 00:15 UTC on 2 March is 19:15 on 1 March in New York, so the zone has to be applied before
    // the date is taken.
    EXPECT_EQ(DateStyle::abbreviatedDate(instant, QTimeZone("America/New_York"), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Mar 1, 2026"));
}

} // namespace PrepNoteTestCases
