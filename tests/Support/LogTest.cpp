#include "Support/Log.h"

#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using QuorvantaTest::CapturingReporter;
using QuorvantaTest::CapturingSystemSink;
using QuorvantaTest::TempDir;

namespace {

struct LogFixture : ::testing::Test {
    TempDir dir;
    std::shared_ptr<CapturingSystemSink> sink = std::make_shared<CapturingSystemSink>();

    std::unique_ptr<Log> makeLog(qint64 maxBytes = 2000000, int keep = 5)
    {
        return std::make_unique<Log>(dir.filePath("logs"), maxBytes, keep, sink);
    }
    QList<QByteArray> lines(const QString &name = "logs/quorvanta.jsonl")
    {
        QByteArray all = dir.read(name);
        QList<QByteArray> out = all.split('\n');
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
};

} // namespace

TEST_F(LogFixture, LineFormatIsCompactSortedAndEndsWithOneLineFeed)
{
    auto log = makeLog();
    log->write(Log::Level::info, Log::Category::calendar, "refresh.ok");
    log->flush();
    const QByteArray file = dir.read("logs/quorvanta.jsonl");
    ASSERT_TRUE(file.endsWith("}\n"));
    ASSERT_EQ(file.count('\n'), 1);

    const QRegularExpression shape(QStringLiteral(
        "^\\{\"cat\":\"calendar\",\"event\":\"refresh\\.ok\",\"level\":\"info\",\"os\":\"\\d+\\.\\d+\\.\\d+\","
        "\"session\":\"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\","
        "\"ts\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\",\"version\":\"[^\"]+ \\([^\"]+\\)\"\\}\\n$"));
    EXPECT_TRUE(shape.match(QString::fromUtf8(file)).hasMatch()) << file.constData();
}

TEST_F(LogFixture, FieldsAreStringsSortedAndSolidusStaysUnescaped)
{
    auto log = makeLog();
    log->write(Log::Level::warning, Log::Category::http, "response.error", QStringLiteral("GET a/b"),
               Log::Fields{{"status", 404}, {"ok", false}, {"ratio", 0.5}, {"absent", QVariant()}, {"path", "/x/y"}});
    log->flush();
    const QList<QByteArray> all = lines();
    ASSERT_EQ(all.size(), 1);
    const QByteArray &line = all.first();
    EXPECT_TRUE(line.contains("\"fields\":{\"ok\":\"false\",\"path\":\"/x/y\",\"ratio\":\"0.5\",\"status\":\"404\"}")) << line.constData();
    EXPECT_TRUE(line.contains("\"msg\":\"GET a/b\""));
    EXPECT_FALSE(line.contains("absent"));
    EXPECT_FALSE(line.contains("\\/"));

    const Log::Entry entry = Log::Entry::fromJSON(line);
    EXPECT_EQ(entry.level, Log::Level::warning);
    EXPECT_EQ(entry.fields->value("status"), "404");
    EXPECT_EQ(entry.toJSON(), line); // the line round-trips byte for byte
}

TEST_F(LogFixture, AllAbsentFieldsLeaveNoFieldsKey)
{
    auto log = makeLog();
    log->write(Log::Level::debug, Log::Category::app, "x", std::nullopt, Log::Fields{{"a", QVariant()}});
    log->flush();
    EXPECT_FALSE(lines().first().contains("fields"));
    EXPECT_EQ(sink->lines().back().text, "x");
}

TEST_F(LogFixture, SystemLineCarriesMessageAndSortedFields)
{
    auto log = makeLog();
    log->write(Log::Level::error, Log::Category::auth, "token.failed", QStringLiteral("boom"), Log::Fields{{"b", 2}, {"a", "1"}});
    log->flush(); // the writer thread sends the line
    const auto out = sink->lines();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, QStringLiteral("token.failed \u2014 boom a=1 b=2"));
    EXPECT_EQ(out[0].level, Log::Level::error);
    EXPECT_EQ(out[0].category, Log::Category::auth);
}

TEST_F(LogFixture, MessageIsCutToFiveHundredCharactersBeforeScrubbing)
{
    auto log = makeLog();
    // 600 characters, each a family emoji of several code points: cutting must count characters.
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString long600;
    for (int i = 0; i < 600; ++i)
        long600 += family;
    log->write(Log::Level::info, Log::Category::app, "e", long600);
    // A token cut in two at the limit: the part that remains is too short for its scrubber.
    const QString head = QString(497, QLatin1Char('x')) + QStringLiteral(" ");
    log->write(Log::Level::info, Log::Category::app, "e", head + QStringLiteral("sk-abcdefghijklmnopqrstuvwxyz"));
    log->flush();
    const auto all = lines();
    const Log::Entry first = Log::Entry::fromJSON(all[0]);
    EXPECT_EQ(*first.msg, family.repeated(500));
    const Log::Entry second = Log::Entry::fromJSON(all[1]);
    EXPECT_EQ(*second.msg, head + QStringLiteral("sk"));
}

TEST(LogScrub, EveryScrubberOnItsExamples)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"Authorization: Bearer ya29.a0AfH6SMBx-token_value", "Authorization: Bearer <redacted>"},
        {"authorization: BEARER abc.def/ghi=", "authorization: Bearer <redacted>"},
        {"Authorization: Bearer\u00a0opaque-token x", "Authorization: Bearer <redacted> x"},
        {"{\"token\"\u00a0:\u2003\"abc\"}", "{\"token\":\"<redacted>\"}"},
        {"id eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.c2lnbmF0dXJl end", "id <jwt> end"},
        {R"({"access_token" : "abc", "Refresh_Token":"def","scope":"x"})",
         R"({"access_token":"<redacted>", "Refresh_Token":"<redacted>","scope":"x"})"},
        {R"({"id_token":"q","client_secret":"s","api_key":"k","token":""})",
         R"({"id_token":"<redacted>","client_secret":"<redacted>","api_key":"<redacted>","token":"<redacted>"})"},
        {"slack xoxb-1234-5678-abcdEF ok", "slack <slack-token> ok"},
        {"secret GOCSPX-abc_DEF-123 ok", "secret <google-secret> ok"},
        {"token ya29.A0ARrdaM-x_y.z ok", "token <google-token> ok"},
        {"refresh 1//0gABCDEFGHIJKLMNOPQRSTUVWXYZ ok", "refresh <google-refresh> ok"},
        {"refresh 1//short ok", "refresh 1//short ok"},
        {"key sk-proj_ABCDEFGHIJKLMNOP ok", "key <api-key> ok"},
        {"key ask-ABCDEFGHIJKLMNOPQR ok", "key ask-ABCDEFGHIJKLMNOPQR ok"},
        {"key vx_ABCDEFGHIJKLMNOP12 ok", "key <vextara-key> ok"},
        {"https://x/cb?code=4/0Ab&state=s1 ok", "https://x/cb?code=<redacted>&state=s1 ok"},
        {"?access_token=abc&refresh_token=def x", "?access_token=<redacted>&refresh_token=<redacted> x"},
        {"API_KEY=zz\"q\" pwd=1 Password=2", "API_KEY=<redacted>\"q\" pwd=<redacted> Password=<redacted>"},
        {"mail jane.doe+x@mail.example.co.kr now", "mail \u2026@mail.example.co.kr now"},
        {"no secrets here", "no secrets here"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::scrub(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(LogFixture, FieldValuesAreScrubbedButTheOpFieldOfTheCallerWins)
{
    auto log = makeLog();
    {
        Log::OpBinding bound(QStringLiteral("prep-abc"));
        log->write(Log::Level::info, Log::Category::prep, "a", std::nullopt, Log::Fields{{"who", "kim@example.com"}});
        log->write(Log::Level::info, Log::Category::prep, "b", std::nullopt, Log::Fields{{"op", "mine"}});
    }
    log->write(Log::Level::info, Log::Category::prep, "c");
    log->flush();
    const auto all = lines();
    const auto a = Log::Entry::fromJSON(all[0]);
    EXPECT_EQ(a.fields->value("who"), QStringLiteral("\u2026@example.com"));
    EXPECT_EQ(a.fields->value("op"), "prep-abc");
    EXPECT_EQ(Log::Entry::fromJSON(all[1]).fields->value("op"), "mine");
    EXPECT_FALSE(Log::Entry::fromJSON(all[2]).fields.has_value());
}

TEST_F(LogFixture, NothingWrittenCarriesATokenOrAFullAddress)
{
    auto log = makeLog();
    CapturingReporter reporter;
    log->setReporter(reporter.hook());
    const QString secrets = QStringLiteral(
        "Bearer abc.def xoxp-1-2-3 1//0gABCDEFGHIJKLMNOPQRSTUV \"refresh_token\": \"r\" user@corp.example");
    log->write(Log::Level::error, Log::Category::auth, "x", secrets, Log::Fields{{"detail", secrets}});
    log->flush();
    const QByteArray file = dir.read("logs/quorvanta.jsonl");
    for (const char *leak : {"abc.def", "xoxp-1", "0gABCDEFGHIJ", "\"r\"", "user@"}) {
        EXPECT_FALSE(file.contains(leak)) << leak;
        EXPECT_FALSE(sink->lines().back().text.contains(QString::fromLatin1(leak))) << leak;
        EXPECT_FALSE(reporter.entries().back().msg->contains(QString::fromLatin1(leak))) << leak;
    }
}

TEST_F(LogFixture, RotationHappensOnlyWhenTheLimitIsPassed)
{
    auto log = makeLog(2000000);
    // A current file 10 bytes short of the limit.
    dir.write("logs/quorvanta.jsonl", QByteArray(2000000 - 10, 'a'));
    log->write(Log::Level::info, Log::Category::app, "e"); // a line much longer than 10 bytes
    log->flush();
    EXPECT_EQ(dir.read("logs/quorvanta.1.jsonl").size(), 2000000 - 10);
    EXPECT_EQ(lines().size(), 1);

    // Exactly reaching the limit appends without rotating.
    const qint64 lineLength = dir.read("logs/quorvanta.jsonl").size();
    dir.write("logs/quorvanta.jsonl", QByteArray(2000000 - lineLength, 'b'));
    log->write(Log::Level::info, Log::Category::app, "e");
    log->flush();
    EXPECT_EQ(dir.read("logs/quorvanta.jsonl").size(), 2000000);
    EXPECT_EQ(dir.read("logs/quorvanta.1.jsonl").size(), 2000000 - 10);
}

TEST_F(LogFixture, NeverMoreThanFiveFilesAndTheOldestIsDroppedFirst)
{
    auto log = makeLog(10); // every entry is longer than the limit: each one rotates
    for (int i = 0; i < 12; ++i)
        log->write(Log::Level::info, Log::Category::app, QStringLiteral("event.%1").arg(i));
    log->flush();
    const QStringList files = QDir(dir.filePath("logs")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"quorvanta.1.jsonl", "quorvanta.2.jsonl", "quorvanta.3.jsonl", "quorvanta.4.jsonl",
                                  "quorvanta.jsonl"}));
    EXPECT_TRUE(dir.read("logs/quorvanta.jsonl").contains("event.11"));
    EXPECT_TRUE(dir.read("logs/quorvanta.4.jsonl").contains("event.7"));
}

TEST_F(LogFixture, MissingCurrentFileStillShiftsTheNumberedFiles)
{
    auto log = makeLog(10);
    dir.write("logs/quorvanta.1.jsonl", "one\n");
    log->write(Log::Level::info, Log::Category::app, "long.entry");
    log->flush();
    EXPECT_EQ(dir.read("logs/quorvanta.2.jsonl"), "one\n");
    EXPECT_FALSE(dir.exists("logs/quorvanta.1.jsonl"));
    EXPECT_TRUE(dir.read("logs/quorvanta.jsonl").contains("long.entry"));
}

TEST_F(LogFixture, FilesAndFolderAreOwnerOnly)
{
    auto log = makeLog();
    log->write(Log::Level::info, Log::Category::app, "e");
    log->flush();
    EXPECT_EQ(QFileInfo(dir.filePath("logs")).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_EQ(QFile::permissions(dir.filePath("logs/quorvanta.jsonl")) & 0x0777, QFileDevice::Permissions(0x0600));
}

TEST_F(LogFixture, AnEntryWhoseFileWriteFailsStillReachesTheReporter)
{
    // The log folder is a plain file: nothing can be created inside it.
    dir.write("blocked", "not a folder");
    Log log(dir.filePath("blocked"), 2000000, 5, sink);
    CapturingReporter reporter;
    log.setReporter(reporter.hook());
    log.write(Log::Level::error, Log::Category::app, "lost.line", QStringLiteral("m"));
    log.flush();
    ASSERT_EQ(reporter.entries().size(), 1u);
    EXPECT_EQ(reporter.entries()[0].event, "lost.line");
    EXPECT_EQ(sink->lines().size(), 1u);
}

TEST_F(LogFixture, ReporterInForceAtTheCallReceivesTheEntry)
{
    auto log = makeLog();
    CapturingReporter reporter;
    log->setReporter(reporter.hook());
    log->write(Log::Level::info, Log::Category::app, "before.removal");
    log->clearReporter();
    log->write(Log::Level::info, Log::Category::app, "after.removal");
    log->flush();
    ASSERT_EQ(reporter.entries().size(), 1u);
    EXPECT_EQ(reporter.entries()[0].event, "before.removal");
    // The reporter sees exactly what the file holds.
    EXPECT_EQ(reporter.entries()[0].toJSON(), lines().first());
}

TEST_F(LogFixture, ConcurrentWritersKeepEachThreadsOrder)
{
    auto log = makeLog();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log->write(Log::Level::debug, Log::Category::app, QStringLiteral("t%1.%2").arg(t).arg(i));
        });
    }
    for (auto &th : threads)
        th.join();
    log->flush();
    const auto all = lines();
    ASSERT_EQ(all.size(), 800);
    int next[4] = {0, 0, 0, 0};
    for (const auto &line : all) {
        const QString event = Log::Entry::fromJSON(line).event;
        const int t = event.mid(1, 1).toInt();
        EXPECT_EQ(event, QStringLiteral("t%1.%2").arg(t).arg(next[t]));
        ++next[t];
    }
}

TEST_F(LogFixture, SyncWriteIsOnFileWhenItReturns)
{
    auto log = makeLog();
    log->write(Log::Level::fault, Log::Category::crash, "crash.now", std::nullopt, {}, true);
    EXPECT_EQ(lines().size(), 1);
}

TEST_F(LogFixture, AThrowingReporterNeitherBlocksASyncWriteNorStopsTheLog)
{
    auto log = makeLog();
    log->setReporter([](const Log::Entry &) { throw std::runtime_error("reporter failed"); });
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        log->write(Log::Level::fault, Log::Category::crash, "crash.now", std::nullopt, {}, true);
        returned = true;
    });
    for (int i = 0; i < 500 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) {
        writer.detach();
        FAIL() << "the sync write never returned";
    }
    writer.join();
    log->write(Log::Level::info, Log::Category::app, "after");
    log->flush();
    EXPECT_EQ(lines().size(), 2);
}

TEST_F(LogFixture, MissingParentFoldersAreCreatedOwnerOnlyToo)
{
    Log log(dir.filePath("state/deeper/logs"), 2000000, 5, sink);
    for (const char *folder : {"state", "state/deeper", "state/deeper/logs"})
        EXPECT_EQ(QFileInfo(dir.filePath(folder)).permissions() & 0x0777, QFileDevice::Permissions(0x0700)) << folder;
}

TEST_F(LogFixture, QuotesBackslashesAndControlCharactersUseTheJSONEscapes)
{
    auto log = makeLog();
    log->write(Log::Level::info, Log::Category::app, "e", QStringLiteral("a\"b\\c\nd\te\u0001f/g\u00e9"));
    log->flush();
    const QByteArray line = lines().first();
    EXPECT_TRUE(line.contains(R"("msg":"a\"b\\c\nd\te\u0001f/g)" "\xc3\xa9\"")) << line.constData();
}

TEST(LogScrub, SecretsOfTheSignInAndOtherServices)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"code=4/0Ab&code_verifier=abcDEF123-._~xyz&grant_type=authorization_code",
         "code=<redacted>&code_verifier=<redacted>&grant_type=authorization_code"},
        {R"({"code_verifier":"abc","code" : "4/0Ab","state":"s"})", R"({"code_verifier":"<redacted>","code":"<redacted>","state":"s"})"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic <redacted>"},
        {"proxy-authorization=basic Zm9vOmJhcg== next", "proxy-authorization=Basic <redacted> next"},
        {"sent Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ== to it", "sent Basic <redacted> to it"},
        {"a basic understanding of things", "a basic understanding of things"},
        {"X-Goog-Api-Key: AIzaSyA-12345_abcdef", "X-Goog-Api-Key: <redacted>"},
        {"x-api-key:abc123 ok", "x-api-key:<redacted> ok"},
        {"https://maps.example/geocode?address=x&key=AIzaSy123", "https://maps.example/geocode?address=x&key=<redacted>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::scrub(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The scrubbers look only at texts that hold what their matches begin with:
// secrets at the very start and end of the text, after non-ASCII text, and
// the scheme word in any letter case are still found.
TEST(LogScrub, SecretsAreFoundWhereverTheyStandInTheText)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"bEaReR abc", "Bearer <redacted>"},
        {"\xc3\xa9" "Bearer abc", "\xc3\xa9" "Bearer <redacted>"},
        {"xoxp-1", "<slack-token>"},
        {"GOCSPX-a", "<google-secret>"},
        {"ya29.a", "<google-token>"},
        {"1//0123456789abcdefghij", "<google-refresh>"},
        {"sk-0123456789abcdef", "<api-key>"},
        {"vx_0123456789abcdef", "<vextara-key>"},
        {"eyJabcdefgh.abcdefgh.", "<jwt>"},
        {"\xed\x95\x9c xoxb-9 \xed\x95\x9c", "\xed\x95\x9c <slack-token> \xed\x95\x9c"},
        {"x xo xox- ya29 ya2.9 1/ sk vx GOCSPX bearer", "x xo xox- ya29 ya2.9 1/ sk vx GOCSPX bearer"},
        // Several scrubbers on one text, each on what the one before left.
        {"Authorization: bearer a?token=b", "Authorization: Bearer <redacted>?token=<redacted>"},
        {"token=ya29.abc&x=1", "token=<redacted>&x=1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::scrub(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The token finder reads the text once; it must hide what the pattern
// "eyJ[token]{8,}.[token]{8,}.[token]*" hides, leftmost first.
TEST(LogScrub, TokensAreFoundInOnePassWithThePatternsResult)
{
    const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]*"));
    const QString eyJRun = QStringLiteral("eyJ").repeated(400);
    const QStringList texts = {
        "id eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.c2lnbmF0dXJl end",
        "xxeyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9. tail",
        "eyJshort.eyJzdWIiOiIxMjM0NSJ9.eyJhbGciOiJSUzI1NiJ9.abcdefghij.z",
        "eyJabcdefgh.abcdefg.x eyJabcdefgh.abcdefgh.x.y eyJabcdefgh.abcdefgh",
        "a.eyJabcdefgh.abcdefgh..eyJ12345678.12345678.",
        eyJRun,
        eyJRun + ".abcdefgh.sig",
        eyJRun + "." + eyJRun + "." + eyJRun + " " + eyJRun + ".",
        "no token here. eyJ",
    };
    for (const QString &text : texts) {
        QString expected = text;
        expected.replace(jwt, QStringLiteral("<jwt>"));
        EXPECT_EQ(Log::scrub(text), Log::scrub(expected)) << text.left(80).toStdString();
        EXPECT_FALSE(Log::scrub(text).contains(jwt));
    }
    // A long run is handled at all (it took minutes when rescanned from each start).
    const QString huge = QStringLiteral("eyJ").repeated(300000);
    EXPECT_EQ(Log::scrub(huge), huge);
}

TEST_F(LogFixture, FieldValuesAreCutLikeMessages)
{
    auto log = makeLog();
    log->write(Log::Level::info, Log::Category::app, "e", std::nullopt, Log::Fields{{"long", QString(9000, QLatin1Char('v'))}});
    log->flush();
    const Log::Entry entry = Log::Entry::fromJSON(lines()[0]);
    EXPECT_EQ(entry.fields->value("long"), QString(4000, QLatin1Char('v')));
}

TEST_F(LogFixture, FilesGoOnlyIntoAFolderOfTheUsersOwn)
{
    // A planted link in place of the log file is not followed.
    const QString logs = dir.filePath("logs");
    QDir().mkpath(logs);
    dir.write("victim.txt", "keep me");
    ASSERT_TRUE(QFile::link(dir.filePath("victim.txt"), dir.filePath("logs/quorvanta.jsonl")));
    {
        auto log = makeLog();
        log->write(Log::Level::info, Log::Category::app, "e", QStringLiteral("appended"));
        log->flush();
    }
    EXPECT_EQ(dir.read("victim.txt"), QByteArray("keep me"));

    // A link in place of the folder takes no files; an open folder of our own is narrowed.
    QDir().mkpath(dir.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("linked")));
    {
        Log linked(dir.filePath("linked"), 2000000, 5, sink);
        linked.write(Log::Level::info, Log::Category::app, "e");
        linked.flush();
    }
    EXPECT_TRUE(QDir(dir.filePath("elsewhere")).isEmpty());

    QDir().mkpath(dir.filePath("open"));
    ::chmod(QFile::encodeName(dir.filePath("open")).constData(), 0777);
    {
        Log open(dir.filePath("open"), 2000000, 5, sink);
        open.write(Log::Level::info, Log::Category::app, "e");
        open.flush();
    }
    struct stat info {};
    ::stat(QFile::encodeName(dir.filePath("open")).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(dir.exists("open/quorvanta.jsonl"));
}

TEST(LogFolder, TestRunsLogIntoAFolderOfTheirUser)
{
    const QString folder = Log::defaultDirectory();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("QuorvantaTestLogs-") + QString::number(::getuid()))) << folder.toStdString();
}

TEST(LogLine, WrittenExactlyAsQJsonDocumentWritesIt)
{
    // Every kind of character the line's writer treats apart, in the message,
    // the event and the fields' keys and values.
    const QString texts[] = {
        QStringLiteral("plain ascii / with a solidus"),
        QStringLiteral("quote \" backslash \\ tab \t line\nfeed\r and \b \f"),
        QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f) + QStringLiteral(" controls and delete"),
        QStringLiteral("é ü ß — Ω 한국어 日本"),
        QStringLiteral("👨‍👩‍👧 emoji and 𝄞"),
        QString(QChar(0xd800)) + QStringLiteral(" a lone high surrogate"),
        QStringLiteral("a lone low surrogate ") + QChar(0xdc00),
        QString(),
    };
    for (const QString &text : texts) {
        Log::Entry entry;
        entry.ts = QStringLiteral("2026-03-02T01:02:03.004Z");
        entry.level = Log::Level::warning;
        entry.cat = Log::Category::calendar;
        entry.event = text.isEmpty() ? QStringLiteral("e") : text;
        entry.msg = text;
        entry.fields = QMap<QString, QString>{{QStringLiteral("a"), text}, {text + QStringLiteral("k"), QStringLiteral("v")},
                                              {QStringLiteral("Z"), QStringLiteral("1")}, {QStringLiteral("é"), text}};
        entry.session = QStringLiteral("S");
        entry.version = QStringLiteral("1.0 (1)");
        entry.os = QStringLiteral("6.1.0");

        QJsonObject fields;
        for (auto it = entry.fields->cbegin(); it != entry.fields->cend(); ++it)
            fields.insert(it.key(), it.value());
        const QJsonObject object{{"ts", entry.ts},     {"level", "warning"},    {"cat", "calendar"},
                                 {"event", entry.event}, {"msg", *entry.msg},     {"fields", fields},
                                 {"session", "S"},      {"version", "1.0 (1)"}, {"os", "6.1.0"}};
        EXPECT_EQ(entry.toJSON(), QJsonDocument(object).toJson(QJsonDocument::Compact)) << text.toStdString();
    }
}

// At exit the writer stops while other threads may still write: nothing queued
// before or during the stop is lost or reordered, and entries written after
// it (synchronous ones and flushes included) are on file when the call returns.
TEST_F(LogFixture, StoppingTheWriterLosesNothingAndLaterEntriesAreWrittenInline)
{
    auto log = makeLog();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&log, &go, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 300; ++i)
                log->write(Log::Level::debug, Log::Category::app, QStringLiteral("t%1.%2").arg(t).arg(i));
        });
    }
    go = true;
    log->stopWriter();
    for (auto &th : threads)
        th.join();
    log->write(Log::Level::fault, Log::Category::crash, "t9.0", std::nullopt, {}, true);
    EXPECT_EQ(lines().size(), 901);
    log->write(Log::Level::info, Log::Category::app, "t9.1");
    log->flush();
    const auto all = lines();
    ASSERT_EQ(all.size(), 902);
    int next[10] = {};
    for (const auto &line : all) {
        const QString event = Log::Entry::fromJSON(line).event;
        const int t = event.mid(1, 1).toInt();
        EXPECT_EQ(event, QStringLiteral("t%1.%2").arg(t).arg(next[t]));
        ++next[t];
    }
}

// After the writer stopped, a reporter writing from inside an inline write
// gets its entry on file instead of waiting on itself.
TEST_F(LogFixture, AReporterWritingAfterTheWriterStoppedDoesNotHang)
{
    auto log = makeLog();
    log->stopWriter();
    log->setReporter([&](const Log::Entry &entry) {
        if (entry.event == QLatin1String("outer"))
            log->write(Log::Level::info, Log::Category::app, QStringLiteral("inner"), std::nullopt, {}, true);
    });
    log->write(Log::Level::info, Log::Category::app, QStringLiteral("outer"));
    const auto all = lines();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(Log::Entry::fromJSON(all[0]).event, QStringLiteral("outer"));
    EXPECT_EQ(Log::Entry::fromJSON(all[1]).event, QStringLiteral("inner"));
}

// A reporter that writes synchronously from inside a batch gets its entry on
// file without disturbing the batch it was called from.
TEST_F(LogFixture, AReporterWritingSynchronouslyKeepsItsBatchWhole)
{
    auto log = makeLog();
    std::atomic<int> nested{0};
    log->setReporter([&](const Log::Entry &entry) {
        if (entry.event.startsWith(QLatin1String("outer")))
            log->write(Log::Level::info, Log::Category::app, QStringLiteral("inner.") + entry.event, std::nullopt, {}, true), ++nested;
    });
    for (int i = 0; i < 50; ++i)
        log->write(Log::Level::info, Log::Category::app, QStringLiteral("outer%1").arg(i));
    log->flush();
    EXPECT_EQ(nested, 50);
    const auto all = lines();
    ASSERT_EQ(all.size(), 100);
    QStringList outer;
    for (const auto &line : all)
        if (const QString event = Log::Entry::fromJSON(line).event; event.startsWith(QLatin1String("outer")))
            outer << event;
    ASSERT_EQ(outer.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(outer[i], QStringLiteral("outer%1").arg(i));
}

// The exact bytes of written entries (file, system log and reporter) for
// messages and fields with secrets, non-ASCII text, control characters, an
// operation id, absent and non-string values. The run facts (time, session,
// version, system) are put in place of their values before comparing.
TEST_F(LogFixture, WrittenLinesKeepTheirExactBytes)
{
    auto log = makeLog();
    CapturingReporter reporter;
    log->setReporter(reporter.hook());
    const QString mixed = QStringLiteral("tab\there \"q\" back\\slash /path ") + QChar(0x01) + QChar(0x1f) + QChar(0x7f) +
                          QStringLiteral(" \u00e9 \u2014 \ud55c\uad6d\uc5b4 \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001D11E");
    log->write(Log::Level::info, Log::Category::calendar, "refresh.ok");
    {
        Log::OpBinding bound(QStringLiteral("prep-1"));
        log->write(Log::Level::warning, Log::Category::http, "response.error",
                   QStringLiteral("GET /a/b for kim.lee@example.com: Authorization: bearer abc.def-1 ya29.a0AfH6SM_x"),
                   Log::Fields{{"status", 503}, {"ok", false}, {"ratio", 0.25}, {"absent", QVariant()},
                               {"url", "https://h/x?code=4/0Ab&state=s"}, {"note", mixed}, {"Zeta", "xoxb-1-2-abc"}});
    }
    log->write(Log::Level::fault, Log::Category::crash, "crash.note", mixed + QStringLiteral(" {\"refresh_token\" : \"r\"}"),
               Log::Fields{{"op", "mine"}, {"empty", ""}, {"big", qint64(1) << 40}});
    log->write(Log::Level::debug, Log::Category::ui, "lone", QStringLiteral("x") + QChar(0xd800) + QStringLiteral("y"));
    log->flush();

    const QStringList expected = {
        QStringLiteral(R"({"cat":"calendar","event":"refresh.ok","level":"info","os":"OS","session":"S","ts":"TS","version":"V"})"),
        QStringLiteral(R"({"cat":"http","event":"response.error","fields":{"Zeta":"<slack-token>","note":"tab\there \"q\" back\\slash /path \u0001\u001f)") +
            QChar(0x7f) +
            QStringLiteral(R"( é — 한국어 👨‍👩‍👧 𝄞","ok":"false","op":"prep-1","ratio":"0.25","status":"503","url":"https://h/x?code=<redacted>&state=s"},"level":"warning","msg":"GET /a/b for …@example.com: Authorization: Bearer <redacted> <google-token>","os":"OS","session":"S","ts":"TS","version":"V"})"),
        QStringLiteral(R"({"cat":"crash","event":"crash.note","fields":{"big":"1099511627776","empty":"","op":"mine"},"level":"fault","msg":"tab\there \"q\" back\\slash /path \u0001\u001f)") +
            QChar(0x7f) +
            QStringLiteral(R"( é — 한국어 👨‍👩‍👧 𝄞 {\"refresh_token\":\"<redacted>\"}","os":"OS","session":"S","ts":"TS","version":"V"})"),
        // A lone surrogate, which UTF-8 cannot carry, as its escape.
        QStringLiteral(R"({"cat":"ui","event":"lone","level":"debug","msg":"x\ud800y","os":"OS","session":"S","ts":"TS","version":"V"})"),
    };
    const QList<QByteArray> all = lines();
    ASSERT_EQ(all.size(), expected.size());
    const auto reported = reporter.entries();
    ASSERT_EQ(reported.size(), all.size());
    const QRegularExpression ts(QStringLiteral("\"ts\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\""));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Log::Entry entry = Log::Entry::fromJSON(all[i]);
        QString line = QString::fromUtf8(all[i]);
        EXPECT_TRUE(ts.match(line).hasMatch()) << all[i].constData();
        line.replace(ts, QStringLiteral("\"ts\":\"TS\""));
        line.replace(QStringLiteral("\"session\":\"") + Log::sessionID() + QLatin1Char('"'), QStringLiteral("\"session\":\"S\""));
        line.replace(QStringLiteral("\"os\":\"") + Log::osVersion() + QLatin1Char('"'), QStringLiteral("\"os\":\"OS\""));
        line.replace(QStringLiteral("\"version\":\"") + entry.version + QLatin1Char('"'), QStringLiteral("\"version\":\"V\""));
        EXPECT_EQ(line, expected[i]);
        // The reporter gets the values on file, the system log the same texts.
        EXPECT_EQ(reported[i].toJSON(), all[i]);
        EXPECT_EQ(sink->lines()[i].text, Log::systemLine(entry.event, entry.msg, entry.fields));
    }
}
