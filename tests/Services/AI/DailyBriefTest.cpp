/*
 * Checks how a DailyBrief is written to JSON, read back and compared. The tests start from the
 * value built by fullBrief(), write it with toJSON(), change, remove or add a key in the resulting
 * object, and pass it to decode(), which is expected to give an equal value or throw
 * DecodingError. Only the round trip uses both date codings; the other tests rely on the default,
 * where a time point is a number of seconds.
 */
#include "Services/AI/DailyBrief.h"
#include "Support/JSONReader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace DailyBriefTestCases {

using namespace Qt::StringLiterals;

namespace {

// Text that does not parse gives an invalid QDateTime and no error, so a typo in a literal shows
// up only as a failed comparison.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

DailyBrief fullBrief()
{
    DailyBrief brief;
    brief.day = u"2026-03-02"_s;
    // The 250 ms matter: they show which date coding keeps fractions of a second.
    brief.generatedAt = utc("2026-03-01T22:00:00.250Z");
    brief.summary = u"오늘은 회의가 세 개입니다."_s;
    // One item has both optional fields and the other has neither, so the round trip covers both
    // shapes.
    brief.focus = {{u"예산 확정"_s, u"primary|a"_s, utc("2026-03-02T01:00:00Z")}, {u"Bring the deck"_s, std::nullopt, std::nullopt}};
    brief.stats.count = 3;
    brief.stats.totalMinutes = 150;
    brief.stats.firstStart = utc("2026-03-02T00:00:00Z");
    brief.stats.hostingCount = 1;
    brief.stats.externalCount = 2;
    brief.stats.freeStart = utc("2026-03-02T04:00:00Z");
    brief.stats.freeEnd = utc("2026-03-02T06:00:00Z");
    // The two sources share meeting, title and start and differ only in kind and text, which is
    // what their ids must tell apart.
    brief.sources = std::vector<DailyBrief::Source>{
        {u"primary|a"_s, u"Budget"_s, utc("2026-03-02T01:00:00Z"), DailyBrief::Source::Kind::prepNote, u"Budget is set."_s},
        {u"primary|a"_s, u"Budget"_s, utc("2026-03-02T01:00:00Z"), DailyBrief::Source::Kind::email, u"Re: numbers"_s},
    };
    return brief;
}

// The default coding has to match that of toJSON(), since most tests here write without naming
// one.
DailyBrief decode(const QJsonObject &object, BriefDateCoding coding = BriefDateCoding::referenceSeconds)
{
    return DailyBrief::fromJSON(JSONReader(object), coding);
}

} // namespace

TEST(DailyBrief, RoundTripsInBothDateForms)
{
    const DailyBrief brief = fullBrief();
    for (const auto coding : {BriefDateCoding::referenceSeconds, BriefDateCoding::iso8601}) {
        // Going through bytes puts the JSON text and its parser into the round trip, not just the
        // object in memory.
        const QByteArray bytes = QJsonDocument(brief.toJSON(coding)).toJson(QJsonDocument::Compact);
        DailyBrief back = DailyBrief::fromJSON(JSONReader::parse(bytes), coding);
        // 22:00:00.250 comes back as 22:00:00 here; adding the 250 ms again lets the whole value
        // be compared.
        if (coding == BriefDateCoding::iso8601) // the record files keep whole seconds
            back.generatedAt = back.generatedAt.addMSecs(250);
        EXPECT_EQ(back, brief);
    }
}

TEST(DailyBrief, WritesTimePointsAsSecondsSince2001ByDefault)
{
    const QJsonObject json = fullBrief().toJSON();
    // 2026-03-01T22:00:00.250Z is 794,095,200.25 seconds after 2001-01-01T00:00:00Z.
    EXPECT_DOUBLE_EQ(json.value(u"generatedAt"_s).toDouble(), 794095200.25);
    // 04:00 on 2 March is six hours after 22:00 on 1 March: 794,095,200 + 21,600 = 794,116,800.
    EXPECT_EQ(json.value(u"stats"_s).toObject().value(u"freeStart"_s).toDouble(), 794116800.0);
    // A record whose time point is text does not read in this form.
    QJsonObject textual = json;
    textual.insert(u"generatedAt"_s, u"2026-03-01T22:00:00Z"_s);
    EXPECT_THROW(decode(textual), DecodingError);
    // Seconds before 2001 are negative numbers.
    QJsonObject early = json;
    // 1.5 seconds before midnight is 23:59:58.500, so the fraction must survive below zero too.
    early.insert(u"generatedAt"_s, -1.5);
    EXPECT_EQ(decode(early).generatedAt, utc("2000-12-31T23:59:58.500Z"));
}

TEST(DailyBrief, ReadsWithoutSummaryOrSourcesAndIgnoresUnknownKeys)
{
    DailyBrief brief = fullBrief();
    // An unset optional is left out of the object, not written as null.
    brief.summary.reset();
    brief.sources.reset();
    QJsonObject json = brief.toJSON();
    EXPECT_FALSE(json.contains(u"summary"_s));
    EXPECT_FALSE(json.contains(u"sources"_s));
    json.insert(u"extra"_s, u"ignored"_s);
    EXPECT_EQ(decode(json), brief);

    // An explicit null reads the same as a missing key.
    json.insert(u"summary"_s, QJsonValue::Null);
    json.insert(u"sources"_s, QJsonValue::Null);
    EXPECT_EQ(decode(json), brief);

    brief.sources = std::vector<DailyBrief::Source>{};
    EXPECT_TRUE(brief.toJSON().contains(u"sources"_s)); // empty, not absent
    EXPECT_EQ(decode(brief.toJSON()), brief);
}

TEST(DailyBrief, FailsOnAMissingRequiredFieldOrAnUnknownSourceKind)
{
    for (const char *key : {"day", "generatedAt", "focus", "stats"}) {
        QJsonObject json = fullBrief().toJSON();
        json.remove(QString::fromLatin1(key));
        EXPECT_THROW(decode(json), DecodingError) << key;
    }
    for (const char *key : {"count", "totalMinutes", "hostingCount", "externalCount"}) {
        QJsonObject json = fullBrief().toJSON();
        // toObject() returns a copy, so the changed stats must be inserted again to take effect.
        QJsonObject stats = json.value(u"stats"_s).toObject();
        stats.remove(QString::fromLatin1(key));
        json.insert(u"stats"_s, stats);
        EXPECT_THROW(decode(json), DecodingError) << key;
    }
    // "PrepNote" shows that case matters, and "" that an empty kind does not fall back to a
    // default.
    for (const char *kind : {"prepNote", "email", "slack", "PrepNote", ""}) {
        QJsonObject json = fullBrief().toJSON();
        QJsonArray sources = json.value(u"sources"_s).toArray();
        QJsonObject source = sources.at(0).toObject();
        source.insert(u"kind"_s, QString::fromLatin1(kind));
        sources.replace(0, source);
        json.insert(u"sources"_s, sources);
        // Wrapping in QByteArray compares the characters; == on two const char pointers would
        // compare addresses.
        const bool known = QByteArray(kind) == "prepNote" || QByteArray(kind) == "email";
        if (known)
            EXPECT_NO_THROW(decode(json)) << kind;
        else
            EXPECT_THROW(decode(json), DecodingError) << kind;
    }
    QJsonObject noFocusText = fullBrief().toJSON();
    noFocusText.insert(u"focus"_s, QJsonArray{QJsonObject{{u"meetingID"_s, u"x"_s}}});
    EXPECT_THROW(decode(noFocusText), DecodingError);
}

TEST(DailyBrief, IdentifiesFocusItemsAndSources)
{
    const DailyBrief brief = fullBrief();
    DailyBrief::Focus same = brief.focus[0];
    // The id leaves out the meeting, while equality takes it in.
    same.meetingID = u"other"_s;
    EXPECT_EQ(same.id(), brief.focus[0].id());
    EXPECT_NE(same, brief.focus[0]);
    // The meeting id contains a bar itself, so the id is "primary|a", the kind and the text joined
    // by bars.
    EXPECT_EQ((*brief.sources)[0].id(), u"primary|a|prepNote|Budget is set."_s);
    EXPECT_EQ((*brief.sources)[1].id(), u"primary|a|email|Re: numbers"_s);
}

TEST(DailyBrief, ComparesEveryField)
{
    const DailyBrief brief = fullBrief();
    DailyBrief later = brief;
    later.generatedAt = later.generatedAt.addSecs(1);
    EXPECT_NE(later, brief);
    DailyBrief otherStats = brief;
    otherStats.stats.freeEnd.reset();
    EXPECT_NE(otherStats, brief);
}

} // namespace DailyBriefTestCases
