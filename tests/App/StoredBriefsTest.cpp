/*
 * Checks the stored form of the daily briefs, a JSON object keyed by day, and the window of days
 * that is kept. Encoded briefs must read back equal, the older form with a single brief must still
 * load, and damaged data must throw instead of giving a partial result.
 */
#include "App/StoredBriefs.h"

#include "Support/DecodingError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace StoredBriefsTestCases {

namespace {

const QTimeZone seoul("Asia/Seoul");

QDateTime kst(int month, int day, int hour)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 0), seoul).toUTC();
}

// The time of making has whole seconds, and the sources are an empty list rather than absent, so
// the round trip also shows that an empty list is kept.
DailyBrief brief(const QString &day, std::optional<QString> summary = QStringLiteral("A calm day."))
{
    DailyBrief b;
    b.day = day;
    b.generatedAt = QDateTime(QDate(2026, 3, 2), QTime(7, 0, 5), Qt::UTC);
    b.summary = std::move(summary);
    b.focus = {DailyBrief::Focus{QStringLiteral("Numbers for Kim"), QStringLiteral("primary|a"), kst(3, 2, 11)}};
    b.stats.count = 2;
    b.stats.totalMinutes = 90;
    b.sources = std::vector<DailyBrief::Source>{};
    return b;
}

TEST(StoredBriefs, MapFormRoundTripsWithReferenceDates)
{
    const QMap<QString, DailyBrief> briefs{{"2026-03-02", brief("2026-03-02")},
                                           {"2026-03-03", brief("2026-03-03", std::nullopt)}};
    const QByteArray data = StoredBriefs::encode(briefs);
    EXPECT_EQ(StoredBriefs::decode(data), briefs);
    // Dates are numbers of seconds since 1 January 2001, as the stored value has always held them.
    const QJsonObject stored = QJsonDocument::fromJson(data).object();
    // For 07:00:05 UTC on 2 March 2026 this is 1772434805 - 978307200 = 794127605.
    EXPECT_EQ(stored.value("2026-03-02").toObject().value("generatedAt").toDouble(),
              double(briefs["2026-03-02"].generatedAt.toSecsSinceEpoch() - 978307200));
    EXPECT_EQ(StoredBriefs::decode("{}"), (QMap<QString, DailyBrief>{}));
}

TEST(StoredBriefs, OlderSingleBriefFormReadsUnderItsDay)
{
    const DailyBrief one = brief("2026-03-02");
    // Here the brief itself is the top-level object, so the key of the result has to come from its
    // own day field.
    const QByteArray data = QJsonDocument(one.toJSON()).toJson();
    EXPECT_EQ(StoredBriefs::decode(data), (QMap<QString, DailyBrief>{{"2026-03-02", one}}));
}

TEST(StoredBriefs, DamagedValuesAreRefused)
{
    // One sound entry beside a broken one: the whole value is refused, and the sound brief is not
    // returned alone.
    QJsonObject badEntry = QJsonDocument::fromJson(StoredBriefs::encode({{"2026-03-02", brief("2026-03-02")}})).object();
    badEntry.insert("2026-03-03", QJsonObject{{"day", 5}});
    const std::vector<QByteArray> cases{
        "", "not json", "[]", "42", "null", "{\"2026-03-02\": []}", QJsonDocument(badEntry).toJson(),
        // A brief whose date is written as text, as a record file would.
        "{\"day\":\"2026-03-02\",\"generatedAt\":\"2026-03-02T07:00:00Z\",\"focus\":[],\"stats\":{}}",
    };
    for (const auto &data : cases)
        EXPECT_THROW(StoredBriefs::decode(data), DecodingError) << data.toStdString();
}

TEST(StoredBriefs, WindowKeepsSevenDaysBackAndFourteenAhead)
{
    QMap<QString, DailyBrief> briefs;
    // Both edges count. Seen from 2 March, 23 February is 7 days back and 16 March 14 days ahead,
    // so both stay, while the days just outside, 22 February and 17 March, go.
    for (const QString day : {"2026-02-22", "2026-02-23", "2026-03-02", "2026-03-16", "2026-03-17"})
        briefs.insert(day, brief(day));
    const auto kept = StoredBriefs::window(briefs, kst(3, 2, 10), seoul);
    EXPECT_EQ(kept.keys(), (QStringList{"2026-02-23", "2026-03-02", "2026-03-16"}));
}

} // namespace

} // namespace StoredBriefsTestCases
