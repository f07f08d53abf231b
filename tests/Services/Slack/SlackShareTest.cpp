#include "SlackTestSupport.h"

#include "Services/Slack/SlackShare.h"
#include "Support/AppInfo.h"

#include <gtest/gtest.h>

using SlackShare::Destination;
using Kind = SlackShare::Destination::Kind;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QTimeZone seoul("Asia/Seoul");
const QDateTime start = QDateTime::fromSecsSinceEpoch(1741048200, Qt::UTC); // 09:30 in Seoul

Destination d(const char *id, const char *name, Kind kind)
{
    return Destination{id, QString::fromUtf8(name), kind, std::nullopt};
}

QStringList names(const std::vector<Destination> &list)
{
    QStringList out;
    for (const auto &x : list)
        out << x.name;
    return out;
}

} // namespace

TEST(SlackShareMessage, LinesEscapingAndPreview)
{
    const QString message = SlackShare::message("R&D <sync> > plan", start, "\n\n  Agenda & goals\n\n- <b>\n\n",
                                                std::nullopt, english, seoul);
    const QStringList lines = message.split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("*📝 Prep note · R&amp;D &lt;sync&gt; &gt; plan*"));
    EXPECT_TRUE(lines[1].startsWith('_') && lines[1].endsWith('_'));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Mar 4, 2025"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("9:30"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QStringLiteral("Agenda &amp; goals"));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("- &lt;b&gt;"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], QStringLiteral("_Shared from Quorvanta — the AI meeting prep assistant for Linux_"));
    EXPECT_FALSE(message.endsWith('\n'));
    EXPECT_EQ(lines[8], QStringLiteral("👉 Get it: ") + AppInfo::siteURL());

    const QStringList plain = SlackShare::preview(message).split('\n');
    EXPECT_EQ(plain[0], QStringLiteral("📝 Prep note · R&D <sync> > plan"));
    EXPECT_EQ(plain[5], QStringLiteral("- <b>"));
}

TEST(SlackShareMessage, TheStartIsWrittenInTheUsersZoneAlsoWhereItsNameIsOnlyARule)
{
    // A zone from the TZ variable can be a POSIX rule, or a fixed offset,
    // whose name the date formatter does not know.
    const QDateTime summer(QDate(2025, 7, 1), QTime(13, 0), Qt::UTC);
    const struct {
        QTimeZone zone;
        QDateTime start;
        const char *shown;
    } cases[] = {
        {seoul, start, "Mar 4, 2025, 9:30"},
        {QTimeZone("America/St_Johns"), start, "Mar 3, 2025, 9:00"},
        {QTimeZone("JST-9"), start, "Mar 4, 2025, 9:30"},
        {QTimeZone(5 * 3600 + 45 * 60), start, "Mar 4, 2025, 6:15"},
        {QTimeZone("EST5EDT,M3.2.0,M11.1.0"), start, "Mar 3, 2025, 7:30"},
        {QTimeZone("EST5EDT,M3.2.0,M11.1.0"), summer, "Jul 1, 2025, 9:00"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.zone.isValid()) << c.zone.id().constData();
        const QString line = SlackShare::message("T", c.start, "", std::nullopt, english, c.zone).split('\n')[1];
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.shown))) << c.zone.id().constData() << ": " << line.toStdString();
    }
}

TEST(SlackShareMessage, RecapAddsThreeLinesOnlyWithText)
{
    const auto lineCount = [](const std::optional<QString> &recap) {
        return SlackShare::message("T", start, "", recap, english, seoul).split('\n').size();
    };
    EXPECT_EQ(lineCount(std::nullopt), 7);
    EXPECT_EQ(lineCount(QString()), 7);
    EXPECT_EQ(lineCount(QStringLiteral(" \n\t ")), 7);
    EXPECT_EQ(lineCount(QStringLiteral("Last time: <x>")), 10);
    const QStringList lines = SlackShare::message("T", start, "", QStringLiteral(" Last time: <x> "), english, seoul).split('\n');
    EXPECT_EQ(lines[3], QString()); // the empty note keeps its line
    EXPECT_EQ(lines[5], QStringLiteral("*Since last time*"));
    EXPECT_EQ(lines[6], QStringLiteral("Last time: &lt;x&gt;"));
}

TEST(SlackShareMessage, PreviewMarkers)
{
    EXPECT_EQ(SlackShare::preview("*"), QStringLiteral("*"));
    EXPECT_EQ(SlackShare::preview("**"), QString());
    EXPECT_EQ(SlackShare::preview("*bold* and *bold*"), QStringLiteral("bold* and *bold"));
    EXPECT_EQ(SlackShare::preview("*_both_*"), QStringLiteral("both"));
    EXPECT_EQ(SlackShare::preview("_*both*_"), QStringLiteral("*both*"));
    EXPECT_EQ(SlackShare::preview("&amp;lt;"), QStringLiteral("&lt;"));
}

TEST(SlackShareRules, OrderAndDefaultRecipient)
{
    const std::vector<Destination> list{d("C1", "A", Kind::channel), d("U1", "B", Kind::person), d("U0", "me", Kind::me),
                                        d("U1,U2", "G", Kind::group), d("C2", "C", Kind::privateChannel),
                                        d("U2", "D", Kind::person)};
    EXPECT_EQ(names(SlackShare::ordered(list)), (QStringList{"G", "B", "D", "me", "A", "C"}));

    const Destination kim = d("U1", "Kim", Kind::person);
    const Destination lee = d("U2", "Lee", Kind::person);
    EXPECT_EQ(SlackShare::defaultRecipient({kim}, 1), kim);
    EXPECT_EQ(SlackShare::defaultRecipient({}, 1), std::nullopt);
    EXPECT_EQ(SlackShare::defaultRecipient({kim, lee}, 3),
              (Destination{"U1,U2", "Kim, Lee", Kind::group, std::nullopt}));
    EXPECT_EQ(SlackShare::defaultRecipient({kim}, 3), std::nullopt);
    EXPECT_EQ(SlackShare::defaultRecipient({kim, lee}, 6), std::nullopt);
    EXPECT_EQ(SlackShare::defaultRecipient({}, 0), std::nullopt);
}

TEST(SlackShareRules, KindsAndScopes)
{
    for (Kind kind : {Kind::me, Kind::person, Kind::group, Kind::channel, Kind::privateChannel})
        EXPECT_EQ(Destination::kindFromRaw(Destination::rawValue(kind)), kind);
    EXPECT_EQ(Destination::rawValue(Kind::privateChannel), QStringLiteral("private_channel"));
    EXPECT_EQ(Destination::kindFromRaw("privateChannel"), std::nullopt);
    EXPECT_EQ(SlackShare::channelScopes(), (QSet<QString>{"channels:read", "groups:read"}));
    EXPECT_EQ(SlackShare::dmScopes(), (QSet<QString>{"users:read", "users:read.email", "im:write", "mpim:write"}));
}

TEST(SlackShareRules, Filter)
{
    const std::vector<Destination> all{d("C1", "marketing", Kind::channel), d("U1", "Gene", Kind::person),
                                       d("C2", "general", Kind::channel), d("U2", "Eugene", Kind::person),
                                       d("U0", "Me (direct message to myself)", Kind::me), d("U3", "Renée", Kind::person),
                                       d("U4", "Tom", Kind::person)};
    for (const char *query : {"", "   ", "#", " ## "})
        EXPECT_EQ(names(SlackShare::filter(all, query)), names(SlackShare::ordered(all))) << query;
    EXPECT_EQ(names(SlackShare::filter(all, "gen")), (QStringList{"Gene", "general", "Eugene"}));
    EXPECT_EQ(names(SlackShare::filter(all, "#gen")), (QStringList{"Gene", "general", "Eugene"}));
    EXPECT_EQ(names(SlackShare::filter(all, "m")),
              (QStringList{"Me (direct message to myself)", "marketing", "Tom"}));
    EXPECT_EQ(names(SlackShare::filter(all, "rene")), (QStringList{"Renée"}));
    EXPECT_EQ(names(SlackShare::filter(all, "RE")), (QStringList{"Renée"}));
    EXPECT_EQ(names(SlackShare::filter(all, "MYSELF")), (QStringList{"Me (direct message to myself)"}));
    EXPECT_EQ(names(SlackShare::filter(all, "me (direct")), QStringList());
    EXPECT_EQ(names(SlackShare::filter(all, "나")), (QStringList{"Me (direct message to myself)"}));
}
