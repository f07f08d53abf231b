/*
 * Runs the question-answering flow against an index in a temporary directory and a scripted model,
 * then tests the text helpers on their own. Flow tests index documents, queue model replies, ask
 * the question, and then check the text, the hits, the expanded flag or the recorded calls.
 * Replies are consumed in queue order: with three hits the model is asked straight for the answer,
 * with fewer it is first asked for keywords. Long prompts are compared with golden files.
 */
#include "Services/Search/SearchPrompt.h"

#include "FakeSearchModel.h"
#include "Services/AI/KavriError.h"
#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"
#include "testkit/TempDir.h"
#include "testkit/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace SearchPromptTestCases {

using QuorvantaTest::await;
using QuorvantaTest::FakeSearchModel;
using QuorvantaTest::fixturePath;
using Kind = SearchIndex::Kind;
using Doc = SearchIndex::Doc;
using Hit = SearchIndex::Hit;

namespace {

// One fixed instant feeds the fake clock, the default document time and the questions, so results
// do not depend on when the tests run.
const QDateTime now(QDate(2026, 3, 2), QTime(3, 0), Qt::UTC); // noon in Seoul

// The document id gets an "m:" prefix while the meeting id stays bare, so document m:1 gives a hit
// whose identity() reads "1".
Doc meetingDoc(const QString &id, const QString &title, const QString &body, const QDateTime &at = now)
{
    return Doc{"m:" + id, Kind::meeting, id, title, body, QString(), at};
}

// Compares with tests/fixtures/search/<name>.txt; QV_UPDATE_GOLDEN=1 rewrites the file.
void expectGolden(const QString &name, const QString &actual)
{
    const QString path = fixturePath(QStringLiteral("search/") + name + QStringLiteral(".txt"));
    QFile file(path);
    // Even an empty value switches to rewriting. The function then returns without comparing, so
    // the text is not checked in such a run.
    if (qEnvironmentVariableIsSet("QV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(actual, QString::fromUtf8(file.readAll())) << name.toStdString();
}

class SearchPromptTest : public testing::Test {
protected:
    using Result = SearchPrompt::Result;
    void index(const QList<Doc> &docs) { await(searchIndex->upsert(docs)); }
    Result run(const QString &question) { return await(SearchPrompt::answer(question, searchIndex, model, now)); }
    QStringList ids(const QList<Hit> &hits)
    {
        QStringList out;
        for (const auto &hit : hits)
            out << hit.identity();
        return out;
    }

    // Must stay declared before searchIndex, whose initializer takes its path from dir.
    // Destruction runs in reverse, so the fixture releases the index before the directory goes.
    QuorvantaTest::TempDir dir;
    std::shared_ptr<SearchIndex> searchIndex = std::make_shared<SearchIndex>(
        dir.filePath(QStringLiteral("search.sqlite")), std::make_shared<QuorvantaTest::FakeClock>(now));
    std::shared_ptr<FakeSearchModel> model = std::make_shared<FakeSearchModel>();
};

TEST_F(SearchPromptTest, threeHitsAskTheModelOnce)
{
    index({meetingDoc("1", "Budget one", "a", now.addDays(-1)), meetingDoc("2", "Budget two", "b", now.addDays(-2)),
           meetingDoc("3", "Budget three", "c", now.addDays(-3))});
    model->replies << QStringLiteral("  The budget was set [2].\n");
    const auto result = run(QStringLiteral("budget"));
    EXPECT_EQ(result.text, QStringLiteral("The budget was set [2]."));
    EXPECT_FALSE(result.expanded);
    EXPECT_EQ(ids(result.hits), (QStringList{"1", "2", "3"}));
    ASSERT_EQ(model->calls.size(), 1);
    const auto &call = model->calls[0];
    EXPECT_EQ(call.system, SearchPrompt::system(QStringLiteral("English")));
    // Rebuilding the prompt from the returned hits shows that the model and the caller got the
    // same list in the same order, so [2] means the same hit to both.
    EXPECT_EQ(call.user, SearchPrompt::user(QStringLiteral("budget"), result.hits, now, QStringLiteral("English")));
    EXPECT_EQ(call.maxTokens, 700);
    EXPECT_DOUBLE_EQ(call.temperature, 0.2);
    EXPECT_FALSE(call.raw);
}

TEST_F(SearchPromptTest, keywordsThatFindTheSameMeetingsKeepThem)
{
    index({meetingDoc("1", "Acme roadmap", "a"), meetingDoc("2", "Acme pricing", "b", now.addDays(-1))});
    // Two hits are too few to skip the keyword request, so the JSON goes to that request and
    // "Answer" to the next one.
    model->replies << QStringLiteral("{\"keywords\": [\"acme\", \"ACME\"]}") << QStringLiteral("Answer");
    const auto result = run(QStringLiteral("acme"));
    // Set because keywords were received and searched, even though they found nothing new; the
    // repeated meetings are not listed twice.
    EXPECT_TRUE(result.expanded);
    EXPECT_EQ(ids(result.hits), (QStringList{"1", "2"}));
    EXPECT_EQ(result.text, QStringLiteral("Answer [1]"));
    ASSERT_EQ(model->calls.size(), 2);
    EXPECT_EQ(model->calls[0].system, SearchPrompt::keywordPrompt());
    EXPECT_EQ(model->calls[0].user, QStringLiteral("acme"));
    EXPECT_EQ(model->calls[0].maxTokens, 200);
    EXPECT_DOUBLE_EQ(model->calls[0].temperature, 0);
    EXPECT_TRUE(model->calls[0].raw);
}

TEST_F(SearchPromptTest, nothingFoundAndProseKeywordsGiveNoText)
{
    // Prose without JSON yields no keywords. With no hits from either step there is nothing to
    // answer from, so no second call is made.
    model->replies << QStringLiteral("I think you mean the roadmap.");
    const auto result = run(QStringLiteral("roadmap"));
    EXPECT_EQ(result, (Result{std::nullopt, {}, false}));
    EXPECT_EQ(model->calls.size(), 1);
}

TEST_F(SearchPromptTest, aFailedKeywordRequestIsIgnored)
{
    index({meetingDoc("1", "Roadmap", "a")});
    // A queued exception makes that call fail. The keyword request is optional, so the flow goes
    // on with the hit it has and still asks for the answer.
    model->replies << std::make_exception_ptr(KavriError::http(500, QStringLiteral("down"))) << QStringLiteral("It is on Monday [1].");
    const auto result = run(QStringLiteral("roadmap"));
    EXPECT_FALSE(result.expanded);
    EXPECT_EQ(ids(result.hits), QStringList{"1"});
    EXPECT_EQ(result.text, QStringLiteral("It is on Monday [1]."));
}

TEST_F(SearchPromptTest, keywordHitsFollowTheFirstHitsUpToEight)
{
    // Thirty days old, yet expected first: hits of the original question stay ahead of keyword
    // hits instead of being re-sorted with them.
    QList<Doc> docs{meetingDoc("first", "Roadmap", "a", now.addDays(-30))};
    for (int i = 0; i < 9; ++i)
        docs << meetingDoc(QStringLiteral("k%1").arg(i), QStringLiteral("Pricing %1").arg(i), "x", now.addDays(-i));
    index(docs);
    // The keyword adds nine matches to the one hit, and the ten are cut to eight. k0 is the newest
    // of the nine, so it comes second.
    model->replies << QStringLiteral("Sure: {\"keywords\": [\"pricing\"]} done") << QStringLiteral("Answer [3]");
    const auto result = run(QStringLiteral("roadmap"));
    EXPECT_TRUE(result.expanded);
    ASSERT_EQ(result.hits.size(), 8);
    EXPECT_EQ(result.hits[0].identity(), QStringLiteral("first"));
    EXPECT_EQ(result.hits[1].identity(), QStringLiteral("k0"));
}

TEST_F(SearchPromptTest, aFailedAnswerRequestFailsTheAnswer)
{
    // Three hits skip the keyword request, so the queued error meets the answer request, where a
    // failure reaches the caller.
    index({meetingDoc("1", "Roadmap", "a"), meetingDoc("2", "Roadmap 2", "a"), meetingDoc("3", "Roadmap 3", "a")});
    model->replies << std::make_exception_ptr(KavriError::http(401, QString()));
    EXPECT_THROW(run(QStringLiteral("roadmap")), KavriError);
}

TEST_F(SearchPromptTest, aCancelledAnswerEndsWithCancellation)
{
    index({meetingDoc("1", "Roadmap", "a")});
    Async::CancelToken token;
    // With one hit the keyword request comes first. Its HTTP failures are swallowed, but
    // cancellation has to pass through; the single recorded call shows that no answer request
    // followed.
    model->onCall = [token](const Async::Context &) { token.cancel(); };
    model->replies << std::make_exception_ptr(CancellationError());
    EXPECT_THROW(await(SearchPrompt::answer(QStringLiteral("roadmap"), searchIndex, model, now, Async::Context(token))),
                 CancellationError);
    EXPECT_EQ(model->calls.size(), 1);
}

TEST(SearchPromptKeywords, parseKeywords)
{
    struct Case {
        const char *reply;
        QStringList expected;
    };
    // Entries are trimmed and blank ones dropped: ten entries with two blanks give eight. The list
    // is taken whole or not at all, so the number 3 beside "acme" discards both. Malformed replies
    // give an empty list, not an error.
    const Case cases[] = {
        {"Here you go: {\"keywords\": [\"엔비디아\", \" NVIDIA \"]} thanks", {"엔비디아", "NVIDIA"}},
        {"{\"keywords\": [\"a\",\"b\",\" \",\"c\",\"d\",\"\",\"e\",\"f\",\"g\",\"h\"]}", {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"no json at all", {}},
        {"} backwards {", {}},
        {"{\"keywords\": \"acme\"}", {}},
        {"{\"keywords\": [\"acme\", 3]}", {}},
        {"{\"other\": [\"acme\"]}", {}},
        {"{not json}", {}},
        {"[\"acme\"]", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchPrompt::parseKeywords(QString::fromUtf8(c.reply)), c.expected) << c.reply;
}

TEST(SearchPromptLanguage, byScript)
{
    // Han characters alone count as Chinese, but with kana beside them as Japanese. Text without
    // letters, including the empty one, falls back to English.
    const std::pair<const char *, const char *> cases[] = {
        {"엔비디아 미팅 언제였지?", "Korean"}, {"カタカナの会議", "Japanese"}, {"预算会议", "Chinese"},
        {"2026-03-02 ?!", "English"},       {"When is the budget review?", "English"},
        {"", "English"},                    {"NVIDIA 예산", "Korean"}, // 6 vs 6: the tie goes to Korean
    };
    for (const auto &[text, language] : cases)
        EXPECT_EQ(SearchPrompt::language(QString::fromUtf8(text)), QString::fromUtf8(language)) << text;
}

TEST(SearchPromptCitation, ensureCitation)
{
    // A default hit is enough, because its fields do not matter here. The bracketed number is not
    // compared with the list, so [2] stays with a single hit.
    const QList<Hit> hits{Hit{}};
    EXPECT_EQ(SearchPrompt::ensureCitation(QStringLiteral("On Monday."), hits), QStringLiteral("On Monday. [1]"));
    EXPECT_EQ(SearchPrompt::ensureCitation(QStringLiteral("On Monday [2]."), hits), QStringLiteral("On Monday [2]."));
    EXPECT_EQ(SearchPrompt::ensureCitation(QString(), hits), QString());
    EXPECT_EQ(SearchPrompt::ensureCitation(QStringLiteral("On Monday."), {}), QStringLiteral("On Monday."));
}

TEST_F(SearchPromptTest, aVeryLongAnswerIsCutBeforeItReachesTheCard)
{
    index({meetingDoc("1", "Budget one", "a", now.addDays(-1)), meetingDoc("2", "Budget two", "b", now.addDays(-2)),
           meetingDoc("3", "Budget three", "c", now.addDays(-3))});
    QString reply;
    while (reply.size() < 100 * 1024)
        reply += QStringLiteral("Line of the answer [1].\n");
    model->replies << reply;
    const auto result = run(QStringLiteral("budget"));
    ASSERT_TRUE(result.text);
    EXPECT_LE(result.text->size(), SearchPrompt::maxAnswerLength);
    // The cut falls on a line break, which is dropped before the ellipsis, so the last citation
    // stays whole.
    EXPECT_TRUE(result.text->endsWith(QStringLiteral("[1].…")));
}

TEST(SearchPromptCap, cutsOnALineBreakOrAWholeCharacter)
{
    const qsizetype max = SearchPrompt::maxAnswerLength;
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 8 units
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    const QString paragraph = QString(max + 100, QLatin1Char('a'));
    // The break at max - 200 is close enough to the limit to cut there, although more text would
    // fit.
    const QString lines = QString(max - 200, QLatin1Char('b')) + QStringLiteral("\n") + QString(400, QLatin1Char('c'));
    // Cutting at this break would keep a single "x" and lose nearly the whole answer, so it is
    // ignored.
    const QString earlyBreak = QStringLiteral("x\n") + QString(max, QLatin1Char('d'));
    // The family covers units max - 4 to max + 3. Keeping max - 1 units would split it, so it goes
    // as a whole and max - 3 units remain with the ellipsis.
    const QString straddling = QString(max - 4, QLatin1Char('e')) + family + QStringLiteral("tail");
    const QList<Case> cases{
        {"short", QStringLiteral("Fine [1]."), QStringLiteral("Fine [1].")},
        {"exactly the limit", QString(max, QLatin1Char('f')), QString(max, QLatin1Char('f'))},
        {"one paragraph", paragraph, paragraph.left(max - 1) + QChar(0x2026)},
        {"lines", lines, QString(max - 200, QLatin1Char('b')) + QChar(0x2026)},
        {"a line break early on is not the cut", earlyBreak, earlyBreak.left(max - 1) + QChar(0x2026)},
        {"a character across the limit", straddling, QString(max - 4, QLatin1Char('e')) + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = SearchPrompt::capped(c.text);
        EXPECT_LE(out.size(), max);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SearchPromptText, datesAreTheUsersAlsoWhenTheZoneIsOnlyARule)
{
    // 20:00 UTC on Monday is Tuesday morning east of UTC, whatever the zone is named.
    const QDateTime evening(QDate(2026, 3, 2), QTime(20, 0), Qt::UTC);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Three forms of UTC+9: a named zone, a POSIX rule, whose sign is negative east of UTC, and an
    // offset in seconds. 20:00 UTC becomes 05:00 on March 3 in each.
    for (const QTimeZone &zone : {QTimeZone("Asia/Tokyo"), QTimeZone("JST-9"), QTimeZone(9 * 3600)}) {
        ASSERT_TRUE(zone.isValid()) << zone.id().constData();
        const QString text = SearchPrompt::user(QStringLiteral("q"), {}, evening, QStringLiteral("English"), english, zone);
        EXPECT_TRUE(text.startsWith(QStringLiteral("TODAY: Tue, Mar 3, 2026\n"))) << zone.id().constData() << ": "
                                                                                << text.toStdString();
    }
}

TEST(SearchPromptText, goldenPrompts)
{
    expectGolden(QStringLiteral("keyword-prompt"), SearchPrompt::keywordPrompt());
    expectGolden(QStringLiteral("system-korean"), SearchPrompt::system(QStringLiteral("Korean")));
    expectGolden(QStringLiteral("system-english"), SearchPrompt::system(QStringLiteral("English")));

    const QTimeZone seoul("Asia/Seoul");
    // Seen from noon in Seoul: a meeting an hour ahead, one an hour ago with two kinds, and a
    // briefing without a meeting id. Zone and locale are passed explicitly below, so the golden
    // text does not depend on the machine.
    const QList<Hit> hits{
        Hit{"m:later", "later", "Acme roadmap", now.addSecs(3600), {Kind::meeting}, "", 0,
            "Meeting: Mon, Mar 2, 2026, 1:00 PM\nRoom 4"},
        Hit{"n:earlier", "earlier", "Budget check", now.addSecs(-3600), {Kind::note, Kind::meeting}, "", 0,
            "Your note: ask about Q2\nMeeting: Mon, Mar 2, 2026, 11:00 AM"},
        Hit{"b:2026-03-01", std::nullopt, "Daily briefing · Mar 1, Sun", now.addDays(-1), {Kind::brief}, "", 0,
            "Daily briefing: Three meetings."},
    };
    expectGolden(QStringLiteral("user-english"),
                 SearchPrompt::user(QStringLiteral("What about the roadmap?"), hits, now, QStringLiteral("English"),
                                    QLocale(QLocale::English, QLocale::UnitedStates), seoul));
    expectGolden(QStringLiteral("user-korean"),
                 SearchPrompt::user(QStringLiteral("로드맵은?"), hits, now, QStringLiteral("Korean"),
                                    QLocale(QLocale::Korean, QLocale::SouthKorea), seoul));
}

} // namespace

} // namespace SearchPromptTestCases
