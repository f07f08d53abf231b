/*
 * Runs the recap of what happened since a recurring meeting's previous occurrence against fake
 * Google and AI servers, and checks its text functions on their own. The fixture puts two
 * occurrences into the fake calendar; a test then adds a stored note, mails or a queued model
 * answer before it starts the recap. Afterwards it looks at the returned recap, the prompt that
 * reached the model and the logged outcome. The calendar and mail caches are static and outlive a
 * test, so they are cleared before each one.
 */
#include "Services/AI/RecurringContext.h"

#include "Services/AI/PrepNoteService.h"
#include "Services/AI/PrepPrompt.h"

#include "testkit/AITestRig.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/GoogleTestClients.h"

#include <QJsonArray>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace RecurringContextTestCases {

using QuorvantaTest::await;
using QuorvantaTest::FakeAIServer;
using QuorvantaTest::FakeGoogleServer;

namespace {

const QTimeZone seoul("Asia/Seoul");
const QLocale us(QLocale::English, QLocale::UnitedStates);
const QString me = QStringLiteral("me@quorvanta.test");

// Takes Seoul wall-clock time in 2026 and returns UTC: 10 March 10:00 becomes 01:00Z, which agrees
// with the suffix of the event IDs used below.
QDateTime kst(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), seoul).toUTC();
}

// Only the series ID makes a meeting recurring; with recurring set to false it stays empty. The id
// joins calendar and event with a bar and has to equal the one the calendar service builds for a
// fetched event, because stored notes are looked up by it.
Meeting occurrence(const QString &eventID, const QDateTime &start, bool recurring = true)
{
    Meeting m;
    m.eventID = eventID;
    m.calendarID = QStringLiteral("primary");
    m.id = m.calendarID + "|" + eventID;
    m.title = QStringLiteral("Roadmap sync");
    m.start = start;
    m.end = start.addSecs(3600);
    if (recurring)
        m.recurringEventID = QStringLiteral("weekly1");
    return m;
}

// The series ID is fixed here and not taken from the meeting, so it must stay the same as the one
// in occurrence(), or the two events would no longer belong to one series.
QJsonObject eventJSON(const Meeting &m)
{
    return QJsonObject{{"id", m.eventID},
                       {"status", "confirmed"},
                       {"summary", m.title},
                       {"recurringEventId", "weekly1"},
                       {"start", QJsonObject{{"dateTime", m.start.toString(Qt::ISODate)}}},
                       {"end", QJsonObject{{"dateTime", m.end.toString(Qt::ISODate)}}}};
}

// The mails made here are dated 4 March, 09:00 in Seoul, which is why the prompts list them as
// "Mar 4". Gmail gives internalDate as a string of milliseconds since the epoch.
QJsonObject metaJSON(const QString &id, const QString &subject, const QString &snippet)
{
    return QJsonObject{{"id", id},
                       {"threadId", "t-" + id},
                       {"snippet", snippet},
                       {"internalDate", QString::number(kst(3, 4, 9).toMSecsSinceEpoch())},
                       {"payload", QJsonObject{{"mimeType", "text/plain"},
                                               {"headers", QJsonArray{QJsonObject{{"name", "From"}, {"value", "a@b.test"}},
                                                                      QJsonObject{{"name", "Subject"}, {"value", subject}}}}}}};
}

GmailService::MessageMeta meta(const QString &subject, const QString &snippet,
                               std::optional<QDateTime> date = std::nullopt)
{
    return GmailService::MessageMeta{"a@b.test", subject, date, snippet};
}

class Recap : public ::testing::Test {
protected:
    FakeGoogleServer google;
    QuorvantaTest::AITestRig ai;
    QuorvantaTest::TokenScript tokens;
    std::shared_ptr<QuorvantaTest::RecordingClock> googleClock = std::make_shared<QuorvantaTest::RecordingClock>();
    // Stands in for the note store, keyed by meeting id. It is read during the run, so a note has
    // to be put in before run() is called.
    std::map<QString, PrepNote> stored;
    const Meeting meeting = occurrence("weekly1_20260310T010000Z", kst(3, 10, 10));
    const Meeting previous = occurrence("weekly1_20260305T010000Z", kst(3, 5, 10));
    PrepNoteReader reader{me, QStringLiteral("Jin Park"), {}};

    void SetUp() override
    {
        CalendarService::clearCaches();
        GmailService::clearCaches();
        google.setEvents("primary", QJsonArray{eventJSON(previous), eventJSON(meeting)});
    }

    // The note lookup captures the fixture, so the returned sources must not outlive the test.
    // Each call builds new services, but their static caches carry over from one run to the next.
    RecurringContext::Sources sources()
    {
        const auto account = [] { return std::optional<QString>(me); };
        const GoogleAPI::Client api(tokens.provider(), googleClock);
        return RecurringContext::Sources{CalendarService(google.calendarBase(), api, account, seoul),
                                         GmailService(google.gmailBase(), api, account),
                                         [this](const QString &id) -> std::optional<PrepNote> {
                                             const auto it = stored.find(id);
                                             if (it == stored.end())
                                                 return std::nullopt;
                                             return it->second;
                                         },
                                         PrepNoteService::defaultTopicFilter(), seoul, us};
    }

    // Starting and awaiting the task in one expression keeps the temporary sources alive until the
    // task has finished.
    std::optional<PrepNote::SinceLast> run(const Meeting &m, bool gmailAllowed = true)
    {
        return await(RecurringContext::sinceLast(m, reader, QStringLiteral("English"), gmailAllowed, ai.client,
                                                 sources()));
    }

    // Stored under the previous occurrence's id, not the current one's: the recap looks up the
    // note that was prepared for last time.
    void storePrevious(const QString &text)
    {
        stored[previous.id] = PrepNote{previous.id, "v", text, kst(3, 5, 9), 0, 0, {}, {}, std::nullopt, std::nullopt};
    }

    // Built with the same filter and exclusions as the service uses. The fake server is given its
    // message lists by query text, so a query that differs in one character would find nothing.
    QString topic() { return *PrepNoteService::defaultTopicFilter()(meeting, reader.searchExclusions()); }

    // Keeps the outcomes in the order they were logged. The name is compared exactly, so a
    // since_last.failed event is not counted here.
    std::vector<QString> results(QuorvantaTest::CapturedLog &log)
    {
        std::vector<QString> out;
        for (const auto &e : log.flushed())
            if (e.event == "since_last")
                out.push_back(e.fields->value("result"));
        return out;
    }
};

} // namespace

TEST_F(Recap, ASingleMeetingAsksNothingAndLogsNothing)
{
    QuorvantaTest::CapturedLog log;
    EXPECT_EQ(run(occurrence("single", kst(3, 10, 10), false)), std::nullopt);
    // A meeting without a series ID ends the work before the calendar is asked.
    EXPECT_EQ(google.http().requests().size(), 0);
    EXPECT_TRUE(results(log).empty());
}

TEST_F(Recap, WithoutAPreviousOccurrenceOrMaterialTheModelIsNotAsked)
{
    QuorvantaTest::CapturedLog log;
    // Replaces the fixture's events: with only the current occurrence left, there is nothing to
    // look back to.
    google.setEvents("primary", QJsonArray{eventJSON(meeting)});
    EXPECT_EQ(run(meeting), std::nullopt);
    google.setEvents("primary", QJsonArray{eventJSON(previous), eventJSON(meeting)});
    // The first run cached a calendar without the previous occurrence. Without this call the
    // second run could be answered from that cache and report no_previous again.
    CalendarService::clearCaches();
    EXPECT_EQ(run(meeting), std::nullopt);
    EXPECT_EQ(results(log), (std::vector<QString>{"no_previous", "no_material"}));
    EXPECT_EQ(ai.server.chatCount(), 0);
}

TEST_F(Recap, WithoutGmailTheRecapRestsOnThePreviousNote)
{
    storePrevious(QStringLiteral("Jin Park presents the launch plan."));
    ai.server.queueAnswer(" Last time the launch plan was presented. ");
    const auto recap = run(meeting, false);
    ASSERT_TRUE(recap);
    // The recap carries the start of the previous occurrence, and the answer's surrounding spaces
    // are trimmed.
    EXPECT_EQ(*recap, (PrepNote::SinceLast{previous.start, "Last time the launch plan was presented."}));
    EXPECT_EQ(google.requests("/gmail").size(), 0);
    const auto chat = ai.server.lastChat();
    EXPECT_EQ(chat.maxTokens, 500);
    EXPECT_DOUBLE_EQ(chat.temperature, 0.2);
    EXPECT_EQ(chat.system, RecurringContext::systemPrompt("English"));
    // The reader's name in the stored note became "you". Only the name is replaced, so the verb
    // keeps its form: "you presents". There is no mail section, because nothing was searched.
    EXPECT_EQ(chat.user, "MEETING: Roadmap sync (Mar 10)\nPREVIOUS OCCURRENCE: Mar 5\n"
                         "\nBriefing prepared before last time:\nyou presents the launch plan.\n"
                         "\nWrite it now, in English. "
                             + PrepPrompt::languageInstruction("English"));
}

TEST_F(Recap, TheMailSearchesUseLocalDatesAndANotesMailIsListedOnce)
{
    // The notes search starts a day before the previous occurrence: it took place on 5 March and
    // the query says after 4 March.
    EXPECT_EQ(RecurringContext::notesQuery("(roadmap sync)", previous, seoul),
              "(roadmap sync) {\"Notes by Gemini\" 회의록 \"meeting notes\" notes} after:2026/03/04 -filename:ics");
    // 23:30 on 5 March in Seoul is still 5 March there, though 14:30 UTC.
    Meeting late = previous;
    // The search for new mail starts from the local day on which the previous occurrence ended.
    late.end = kst(3, 5, 23, 30);
    EXPECT_EQ(RecurringContext::newMailQuery("(x)", late, seoul), "(x) after:2026/03/05 -filename:ics");

    google.addMessage(metaJSON("n1", "Roadmap notes", "Launch left open"));
    // Same sender, subject, date and snippet as n1 under another ID. Comparing IDs would not catch
    // it; the repeat has to be recognised by what the mail says.
    google.addMessage(metaJSON("x1", "Roadmap notes", "Launch left open"));
    google.addMessage(metaJSON("x2", "Budget", "Draft attached"));
    google.setMessageList(RecurringContext::notesQuery(topic(), previous, seoul), {"n1"});
    google.setMessageList(RecurringContext::newMailQuery(topic(), previous, seoul), {"x1", "x2"});
    ai.server.queueAnswer("Launch was left open; the budget draft arrived.");
    ASSERT_TRUE(run(meeting));
    const QString user = ai.server.lastChat().user;
    EXPECT_TRUE(user.contains("\nNotes from last time:\n- Mar 4 | Roadmap notes | Launch left open\n"));
    EXPECT_TRUE(user.contains("\nNew since last time:\n- Mar 4 | Budget | Draft attached\n"));
    // The mail stays under the notes heading and is dropped from the new mails.
    EXPECT_EQ(user.count("Roadmap notes"), 1);
}

TEST_F(Recap, AFailingMailSearchCountsAsNoMail)
{
    storePrevious(QStringLiteral("Plan."));
    // Ten failures are enough for both searches and leave no later list request to succeed by
    // chance.
    google.failNext("/gmail/v1/users/me/messages", 10, 400, "Bad");
    ai.server.queueAnswer("Recap.");
    EXPECT_TRUE(run(meeting));
    // Both mail headings end in "last time:" followed by a list dash, so one check rules out the
    // two lists. The briefing's heading ends the same way, but the note text follows it without a
    // dash.
    EXPECT_FALSE(ai.server.lastChat().user.contains("last time:\n-"));
}

TEST_F(Recap, ModelFailuresAndNoneAnswersGiveNoRecap)
{
    storePrevious(QStringLiteral("Plan."));
    QuorvantaTest::CapturedLog log;
    // A refused request gives no recap, just as a NONE answer does, but it is logged apart: a
    // warning with the HTTP status and no since_last result. That is why three results are
    // expected from four runs.
    ai.server.queueChat(FakeAIServer::error(400, "bad request"));
    EXPECT_EQ(run(meeting), std::nullopt);
    for (const QString answer : {"NONE", "none.", " None! "}) {
        ai.server.queueAnswer(answer);
        EXPECT_EQ(run(meeting), std::nullopt) << answer.toStdString();
    }
    EXPECT_EQ(results(log), (std::vector<QString>{"nothing_new", "nothing_new", "nothing_new"}));
    int failures = 0;
    for (const auto &e : log.flushed())
        failures += e.event == "since_last.failed" && e.level == Log::Level::warning && e.fields
                    && e.fields->contains("http.status");
    EXPECT_EQ(failures, 1);
}

TEST(RecurringContextText, Cleaning)
{
    // NONE counts only as the whole answer, in any case, with blank space around it and a closing
    // mark allowed. A sentence that merely begins with "None" is kept. 독자님, a word for the reader,
    // becomes 본인.
    const struct {
        QString answer;
        std::optional<QString> recap;
    } cases[] = {
        {"NONE", std::nullopt},
        {"none.", std::nullopt},
        {"  None!  ", std::nullopt},
        {"   ", std::nullopt},
        {"None of the items moved; the launch is set.", "None of the items moved; the launch is set."},
        {"독자님은 지난번 예산을 맡았습니다.", "본인은 지난번 예산을 맡았습니다."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecurringContext::clean(c.answer), c.recap) << c.answer.toStdString();
    // Talk about the sources is stripped from the model's answer as well, and the sentence left
    // over gets its capital back.
    const auto cleaned = RecurringContext::clean("According to the emails, the launch slipped.");
    ASSERT_TRUE(cleaned);
    EXPECT_TRUE(cleaned->startsWith("The launch")) << cleaned->toStdString();
}

TEST(RecurringContextText, UserMessageCutsAndUndatedMail)
{
    const Meeting m = occurrence("b", kst(3, 10, 10));
    RecurringContext::Material material;
    material.previous = occurrence("a", kst(3, 5, 10));
    // This makes 701 characters. The cut at 700 leaves a trailing space, which is dropped, so 699
    // letters and the ellipsis remain.
    material.previousNote = QString(699, u'x') + " y";
    // One character over the snippet limit of 220. The mail has no date, so its place in the line
    // stays empty and the separators remain.
    material.newEmails = {meta("S", QString(221, u'z'))};
    QString user = RecurringContext::userMessage(m, material, {}, "English", seoul, us);
    EXPECT_TRUE(user.contains("\n" + QString(699, u'x') + "…\n")) << user.toStdString();
    EXPECT_TRUE(user.contains("\n-  | S | " + QString(220, u'z') + "…\n"));

    // Exactly 700 characters stay whole, without an ellipsis.
    material.previousNote = QString(700, u'x');
    user = RecurringContext::userMessage(m, material, {}, "English", seoul, us);
    EXPECT_TRUE(user.contains("\n" + QString(700, u'x') + "\n"));
    // The material holds no notes mails, so their heading is left out too.
    EXPECT_FALSE(user.contains("Notes from last time"));
}

} // namespace RecurringContextTestCases
