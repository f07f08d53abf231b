/*
 * Runs whole prep-note generations against local fake servers and checks the resulting note, the
 * requests sent and the log entries. The fixture's environment() ties the service to the fakes
 * through lambdas that read the fixture's fields when they are called, so a test sets its fields
 * and server answers first and calls generate() afterwards. The first test takes a recurring
 * meeting through mail, Slack, the recap and the model; the later fixture tests switch sources
 * off, change settings, make calls fail or cancel a run midway. The last two tests use no fixture
 * and check static text helpers of the service directly.
 */
#include "Services/AI/PrepNoteService.h"

#include "Models/ContextQuery.h"
#include "Models/GoogleAccountLinks.h"
#include "Services/AI/KavriError.h"
#include "Services/AI/PrepError.h"
#include "Services/AI/PrepPrompt.h"
#include "Support/AppSettings.h"

#include "testkit/AITestRig.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/FakeSlackServer.h"
#include "testkit/GoogleTestClients.h"
#include "testkit/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace PrepNoteGenerationTestCases {

using QuorvantaTest::await;
using QuorvantaTest::FakeAIServer;
using QuorvantaTest::FakeGoogleServer;
using QuorvantaTest::FakeHttpServer;
using QuorvantaTest::FakeSlackServer;

namespace {

// Passed explicitly wherever a zone is needed, so that dates in queries and prompts don't depend
// on the zone of the machine running the tests.
const QTimeZone seoul("Asia/Seoul");
const QString me = QStringLiteral("me@quorvanta.test");
const QString gmailMessages = QStringLiteral("/gmail/v1/users/me/messages");
// Opening words of the recap's system prompt. Tests tell the two model calls apart by it, so if
// that prompt starts differently, the recap call gets noteAnswer and the recap checks fail.
const QString recapMarker = QStringLiteral("You connect a recurring meeting");

// Takes Seoul wall-clock time and returns the instant in UTC. Seoul is nine hours ahead, so kst(3,
// 10, 10) is 2026-03-10 01:00 UTC, which is the time written into the event id
// weekly1_20260310T010000Z.
QDateTime kst(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), seoul).toUTC();
}

// The calendar API's form of the same meeting that weekly() builds as a struct: same two
// attendees, same self flag. Keep the two in step, since the recap reads the event from the fake
// calendar while the note starts from the struct.
QJsonObject eventJSON(const QString &id, const QString &title, const QDateTime &start, const QDateTime &end,
                      const std::optional<QString> &recurring)
{
    QJsonObject event{{"id", id},
                      {"status", "confirmed"},
                      {"summary", title},
                      {"start", QJsonObject{{"dateTime", start.toString(Qt::ISODate)}}},
                      {"end", QJsonObject{{"dateTime", end.toString(Qt::ISODate)}}},
                      {"attendees", QJsonArray{QJsonObject{{"email", me}, {"self", true}},
                                               QJsonObject{{"email", "dana@partner.test"}, {"displayName", "Dana Lee"}}}}};
    // Without a series id the key is left out altogether instead of being sent as an empty or null
    // value.
    if (recurring)
        event.insert("recurringEventId", *recurring);
    return event;
}

// A one-hour meeting with Dana. With recurring set to false the series id stays unset, and the run
// then makes no recap: no calendar request and no second model call.
Meeting weekly(const QString &eventID, const QDateTime &start, bool recurring = true)
{
    Meeting m;
    m.eventID = eventID;
    m.calendarID = QStringLiteral("primary");
    // Joins calendar and event, as in "primary|w"; the note's meetingID is compared with this
    // value.
    m.id = m.calendarID + "|" + eventID;
    m.title = QStringLiteral("Roadmap sync");
    m.start = start;
    m.end = start.addSecs(3600);
    Attendee self;
    self.email = me;
    self.isSelf = true;
    Attendee dana;
    dana.email = QStringLiteral("dana@partner.test");
    dana.name = QStringLiteral("Dana Lee");
    m.attendees = {self, dana};
    if (recurring)
        m.recurringEventID = QStringLiteral("weekly1");
    return m;
}

// A plain-text Gmail message. The thread id is "t-" plus the message id, so m1 lies in thread
// t-m1, and the expected source links are built from that.
QJsonObject mailJSON(const QString &id, const QString &from, const QString &subject, const QDateTime &date,
                     const QString &body)
{
    const QJsonArray headers{QJsonObject{{"name", "From"}, {"value", from}},
                             QJsonObject{{"name", "To"}, {"value", me}},
                             QJsonObject{{"name", "Subject"}, {"value", subject}},
                             QJsonObject{{"name", "Content-Type"}, {"value", "text/plain; charset=\"UTF-8\""}}};
    // Follows Gmail's wire format: internalDate is a string of epoch milliseconds, and the body is
    // base64 in the URL alphabet without padding. Standard base64 could put + and / into the data.
    return QJsonObject{
        {"id", id},
        {"threadId", "t-" + id},
        {"snippet", body.left(80)},
        {"internalDate", QString::number(date.toMSecsSinceEpoch())},
        {"payload", QJsonObject{{"mimeType", "text/plain"},
                                {"filename", ""},
                                {"headers", headers},
                                {"body", QJsonObject{{"data", QString::fromLatin1(body.toUtf8().toBase64(
                                                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}}}}}};
}

// One search hit. The iid reappears in the note's source id with "s-" before it, and channel,
// username and text together form the source title.
QJsonObject slackMatch(const QString &iid, const QString &text)
{
    return QJsonObject{{"iid", iid},
                       {"text", text},
                       {"user", "U0"},
                       {"username", "kim"},
                       {"ts", "1772900000.5"},
                       {"permalink", "https://acme.slack.com/archives/C1/p1"},
                       {"channel", QJsonObject{{"name", "roadmap"}, {"is_channel", true}, {"is_private", false}}}};
}

QCoro::Task<std::optional<PeopleDirectory::Person>> noPerson(std::optional<QString>)
{
    co_return std::nullopt;
}

// Takes the token by value because a coroutine keeps its parameters in its own frame; a reference
// could dangle once the caller's copy is gone.
QCoro::Task<std::optional<QString>> tokenOf(std::optional<QString> token)
{
    co_return token;
}

// Builds the reader through the real service code from an address alone, with no directory person
// and no Slack account. The counter is a raw pointer, so whatever owns it has to outlive the task.
QCoro::Task<PrepNoteReader> countedReader(int *calls, Meeting meeting)
{
    *calls += 1;
    PrepNoteReader::Sources sources;
    sources.currentEmail = [] { return std::optional<QString>(me); };
    sources.person = [](std::optional<QString> email) { return noPerson(std::move(email)); };
    sources.slackAccountInfo = [] { return std::optional<QVariant>(); };
    co_return co_await PrepNoteService::reader(std::move(meeting), sources);
}

FakeHttpServer::Response chatAnswer(const QString &content)
{
    return FakeAIServer::answer(content);
}

// Every outside service of one generation on loopback: the Google calendar
// and mailbox, Slack, and the AI server, with a fake clock for the note times
// and the step durations.
class Generation : public ::testing::Test {
protected:
    FakeGoogleServer google;
    FakeSlackServer slack;
    QuorvantaTest::AITestRig ai;
    QuorvantaTest::TokenScript googleTokens;
    std::shared_ptr<QuorvantaTest::RecordingClock> googleClock = std::make_shared<QuorvantaTest::RecordingClock>();
    QuorvantaTest::TempDir dir;
    // Supplies the recap with cached notes and has no generator of its own. It is initialised from
    // dir and ai, so it has to stay declared after both, as members are built in order of
    // declaration.
    PrepNoteService store{dir.filePath(PrepNoteService::fileName), {}, [] { return std::optional<QString>(me); },
                          ai.clock, seoul};

    // Switches for the environment's lambdas, which look at them at call time. A test may
    // therefore change them between two runs, as the table-driven tests do.
    bool haveClient = true;
    bool gmailAllowed = true;
    // The blanks and the line break are deliberate: the first test expects the header to carry the
    // token without them.
    std::optional<QString> slackToken = QStringLiteral(" xoxp-test \n");
    // A key missing here would read as 0, which searchDays() turns into the default of 30.
    QHash<QString, qint64> days{{AppSettings::Key::prepEmailSearchDays, 30}, {AppSettings::Key::prepSlackSearchDays, 30}};
    int readerCalls = 0;
    // Differs from recapAnswer so that a mix-up of the two model calls shows in the note's text or
    // in its recap.
    QString noteAnswer = QStringLiteral("Dana brings the Q2 roadmap; you owe the budget figures.");
    QString recapAnswer = QStringLiteral("Last time the launch date was left open; the budget draft is now in.");

    void SetUp() override
    {
        // These caches are static and outlive a fixture object. Left filled, they could answer a
        // search from an earlier test's data, and the request counts would no longer hold.
        CalendarService::clearCaches();
        GmailService::clearCaches();
        SlackService::clearNameCache();
        // Both clocks start at the same instant, 09:00 in Seoul on 10 March, an hour before the
        // meetings used here. It is the expected generatedAt and the day from which the search
        // windows count back.
        ai.clock->set(kst(3, 10, 9));
        googleClock->current = kst(3, 10, 9);
        // Picks the answer by the prompt and not by arrival order, so the test holds whichever of
        // the two calls comes first. The strings are read at call time, so later changes to them
        // take effect.
        ai.server.setChatHandler([this](const FakeAIServer::ChatCall &call) {
            return chatAnswer(call.system.startsWith(recapMarker) ? recapAnswer : noteAnswer);
        });
    }

    // Makes a new client each time, but all of them share the fixture's token script and clock.
    GoogleAPI::Client api() { return GoogleAPI::Client(googleTokens.provider(), googleClock); }

    // Wires the service to the fakes. Most lambdas capture the fixture itself, so an environment
    // must not be used after the test's fixture is gone.
    PrepNoteService::Environment environment()
    {
        PrepNoteService::Environment env;
        env.client = [this]() -> std::optional<KavriClient> {
            if (!haveClient)
                return std::nullopt;
            return ai.client;
        };
        env.reader = [this](Meeting meeting) { return countedReader(&readerCalls, std::move(meeting)); };
        env.gmailAllowed = [this] { return gmailAllowed; };
        env.slackToken = [this](Async::Context) { return tokenOf(slackToken); };
        env.setting = [this](const QString &key) { return days.value(key); };
        const auto account = [] { return std::optional<QString>(me); };
        env.mailbox = [this, account] { return GmailService(google.gmailBase(), api(), account); };
        // Taken out beforehand so that the Slack lambda holds its own copy of the address and
        // needs no pointer to the fixture.
        const QString slackBase = slack.baseUrl();
        env.slack = [slackBase](QString token) { return SlackService(std::move(token), slackBase); };
        // Recap sources get the same account, zone and servers as the note itself, and look up
        // earlier notes in store.
        env.recap = [this, account] {
            return RecurringContext::Sources{CalendarService(google.calendarBase(), api(), account, seoul),
                                             GmailService(google.gmailBase(), api(), account),
                                             [this](const QString &id) { return store.anyCached(id); },
                                             PrepNoteService::defaultTopicFilter(), seoul,
                                             QLocale(QLocale::English, QLocale::UnitedStates)};
        };
        env.clock = ai.clock;
        const auto clock = ai.clock;
        // Derives the step timer from the fake clock. While that clock stands still, start and end
        // are equal, which is why the first test can expect exactly "0" for each duration.
        env.monotonic = [clock] { return std::chrono::milliseconds(clock->now().toMSecsSinceEpoch()); };
        env.zone = seoul;
        env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return env;
    }

    // Waits for the whole run and lets its exception through, which the EXPECT_THROW checks rely
    // on. The environment is built anew for each call.
    PrepNote generate(const Meeting &meeting, std::optional<QString> readerNotes = std::nullopt)
    {
        return await(PrepNoteService::generate(meeting, std::move(readerNotes), environment()));
    }

    // Recomputes the words that the run leaves out of its searches, from the same inputs as
    // countedReader(): the address and the meeting, no person, no Slack record. The fake mailbox
    // is keyed by the query text, so a different set of words would give a query for which no
    // messages are registered.
    QSet<QString> exclusions(const Meeting &meeting)
    {
        return PrepNoteReader::assemble(me, std::nullopt, meeting, std::nullopt).searchExclusions();
    }

    int slackSearches() const { return slack.count("search.messages"); }
};

// Copies the fields into an ordered map that can be compared as a whole. An entry without fields
// gives an empty map, on which the callers' at() throws and so fails the test.
std::map<QString, QString> fieldsOf(const Log::Entry &entry)
{
    std::map<QString, QString> out;
    if (entry.fields)
        for (auto it = entry.fields->begin(); it != entry.fields->end(); ++it)
            out[it.key()] = it.value();
    return out;
}

} // namespace

// The full path with every source answering. The meeting is a week after its previous occurrence
// in the same series, which gives the recap something to refer to.
TEST_F(Generation, ARecurringMeetingWithMailAndSlackGivesTheWholeNote)
{
    QuorvantaTest::CapturedLog log;
    const Meeting meeting = weekly("weekly1_20260310T010000Z", kst(3, 10, 10));
    const Meeting previous = weekly("weekly1_20260303T010000Z", kst(3, 3, 10));
    google.setEvents("primary", QJsonArray{eventJSON(previous.eventID, previous.title, previous.start, previous.end,
                                                     QStringLiteral("weekly1")),
                                           eventJSON(meeting.eventID, meeting.title, meeting.start, meeting.end,
                                                     QStringLiteral("weekly1"))});

    // Two mails for the note, found by the first of the meeting's queries.
    const QStringList queries = ContextQuery::gmailQueries(meeting, me, 30, exclusions(meeting));
    // Stops the test here if there are no queries, since first() on an empty list is not allowed.
    ASSERT_FALSE(queries.isEmpty());
    google.addMessage(mailJSON("m1", "\"Dana Lee\" <dana@partner.test>", "Q2 roadmap draft", kst(3, 8, 14),
                               "Attached is the Q2 roadmap draft for Tuesday."));
    google.addMessage(mailJSON("m2", "<ops@partner.test>", "Budget figures", kst(3, 9, 9),
                               "Please send the budget figures before the sync."));
    google.setMessageList(queries.first(), {"m1", "m2"});

    // The recap's notes mail of the previous occurrence.
    const auto topic = PrepNoteService::defaultTopicFilter()(meeting, exclusions(meeting));
    // The topic is dereferenced below to build the notes query, so the test cannot go on without
    // one.
    ASSERT_TRUE(topic);
    // Dated 11:05, five minutes after the previous occurrence ended at 11:00. It feeds the recap
    // and is not counted in emailCount, which stays at 2.
    google.addMessage(mailJSON("n1", "Notes <notes@quorvanta.test>", "Notes: Roadmap sync", kst(3, 3, 11, 5),
                               "Launch date left open; budget draft due."));
    google.setMessageList(RecurringContext::notesQuery(*topic, previous, seoul), {"n1"});

    // One Slack message.
    slack.on("search.messages",
             FakeSlackServer::ok({{"messages", QJsonObject{{"matches", QJsonArray{slackMatch(
                                                                            "s1", "Budget draft is in the shared folder")}}}}}));

    const PrepNote note = generate(meeting);

    EXPECT_EQ(note.meetingID, meeting.id);
    // The meeting's own version plus a fixed suffix. If the suffix in the service changes, this
    // expectation has to change with it.
    EXPECT_EQ(note.version, meeting.prepVersion() + "#p14");
    EXPECT_EQ(note.text, noteAnswer);
    EXPECT_EQ(note.generatedAt, kst(3, 10, 9));
    EXPECT_EQ(note.emailCount, 2);
    EXPECT_EQ(note.slackCount, 1);
    EXPECT_EQ(note.warnings, QStringList());
    EXPECT_EQ(note.people, std::nullopt);
    // Mail comes before Slack, and the id prefixes e- and s- keep the two kinds apart. A sender
    // with a display name is shown by that name; the one without keeps the address in its angle
    // brackets.
    const std::vector<PrepSource> sources{
        {"e-m1", PrepSource::Kind::email, "Q2 roadmap draft — Dana Lee", GoogleAccountLinks::gmailThread("t-m1", me)},
        {"e-m2", PrepSource::Kind::email, "Budget figures — <ops@partner.test>",
         GoogleAccountLinks::gmailThread("t-m2", me)},
        {"s-s1", PrepSource::Kind::slack, "#roadmap · kim: Budget draft is in the shared folder",
         QUrl("https://acme.slack.com/archives/C1/p1")}};
    EXPECT_EQ(note.sources, sources);
    ASSERT_TRUE(note.sinceLast);
    // The recap carries the start of the previous occurrence, 3 March at 10:00 in Seoul, not the
    // time at which it was written.
    EXPECT_EQ(*note.sinceLast, (PrepNote::SinceLast{previous.start, recapAnswer}));

    // The requests: the Slack token trimmed, the two model calls, one each.
    ASSERT_EQ(slackSearches(), 1);
    EXPECT_EQ(slack.requests("search.messages")[0].headers.value("authorization"), "Bearer xoxp-test");
    EXPECT_EQ(ai.server.chatCount(), 2);
    // The order of the two calls isn't fixed, so each one is recognised by its system prompt
    // before its limits are checked.
    for (const auto &chat : ai.server.chats()) {
        if (chat.system.startsWith(recapMarker)) {
            EXPECT_EQ(chat.maxTokens, 500);
            // The recap's user prompt lists the notes mail with its date in the environment's zone
            // and English locale, hence "Mar 3".
            EXPECT_TRUE(chat.user.contains("Notes from last time:\n- Mar 3 | Notes: Roadmap sync | "));
        } else {
            EXPECT_EQ(chat.maxTokens, 1024);
            EXPECT_DOUBLE_EQ(chat.temperature, 0.3);
            EXPECT_TRUE(chat.user.contains("Q2 roadmap draft"));
        }
    }

    const auto steps = log.flushed();
    std::vector<Log::Entry> entries;
    for (const auto &e : steps)
        if (e.event == "generate.steps")
            entries.push_back(e);
    // Exactly one step entry per run; the check also guards the index accesses that follow.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::info);
    EXPECT_EQ(entries[0].cat, Log::Category::prep);
    EXPECT_EQ(entries[0].msg, std::nullopt);
    // Compared as a whole map, so a field added to the log entry fails here just as a missing one
    // does.
    const std::map<QString, QString> expected{{"gmail", "ok"},         {"slack", "ok"},
                                              {"gather_ms", "0"},      {"kavri_ms", "0"},
                                              {"rewrite", "none"},     {"since_last_wait_ms", "0"},
                                              {"since_last", "ok"},    {"emails", "2"},
                                              {"slack_msgs", "1"},     {"language", "English"}};
    EXPECT_EQ(fieldsOf(entries[0]), expected);
}

// Uses a recurring meeting with mail allowed and a Slack token present, so that each source would
// have been asked had the run gone on. The zeros show that the client is checked before the reader
// is built and before any request goes out.
TEST_F(Generation, WithoutAClientNothingIsAskedAtAll)
{
    haveClient = false;
    EXPECT_THROW(generate(weekly("w", kst(3, 10, 10))), PrepError);
    EXPECT_EQ(readerCalls, 0);
    EXPECT_EQ(google.http().requests().size(), 0);
    EXPECT_EQ(slack.requests().size(), 0);
    EXPECT_EQ(ai.server.http().requests().size(), 0);
}

// The two skips differ: a missing Gmail permission is reported to the user, whereas a Slack token
// that is blank after trimming counts as no Slack at all and gives no warning.
TEST_F(Generation, NoPermissionAndNoTokenSkipBothSearchesWithOneWarning)
{
    QuorvantaTest::CapturedLog log;
    gmailAllowed = false;
    slackToken = QStringLiteral("  ");
    // Not recurring, so the recap makes no calendar or mail request either and the Google count
    // can be zero.
    const PrepNote note = generate(weekly("w", kst(3, 10, 10), false));
    EXPECT_EQ(note.warnings, QStringList{PrepNoteService::gmailPermissionWarning()});
    EXPECT_EQ(note.warnings.value(0), "Gmail access wasn't granted; sign in again to include email context.");
    EXPECT_EQ(google.http().requests().size(), 0);
    EXPECT_EQ(slack.requests().size(), 0);
    EXPECT_TRUE(note.sources.empty());
    EXPECT_EQ(note.sinceLast, std::nullopt);
    const auto entries = log.flushed();
    const auto steps = std::find_if(entries.begin(), entries.end(), [](const auto &e) { return e.event == "generate.steps"; });
    ASSERT_NE(steps, entries.end());
    const auto fields = fieldsOf(*steps);
    EXPECT_EQ(fields.at("gmail"), "skipped");
    EXPECT_EQ(fields.at("slack"), "skipped");
    // Means that no recap was due, in contrast to the "ok" of the first test.
    EXPECT_EQ(fields.at("since_last"), "n/a");
}

TEST_F(Generation, FailedSearchesBecomeWarningsInOrderAndTheNoteIsStillMade)
{
    // Fixes the order of warnings: a failed Gmail search comes before a failed Slack search, but
    // the notice about the missing permission comes after Slack.
    const struct {
        bool gmailAllowed;
        bool gmailFails;
        QStringList warningStarts;
    } cases[] = {
        {true, true, {"Gmail: Bad query", "Slack: "}},
        {false, false, {"Slack: ", "Gmail access wasn't granted"}},
    };
    for (const auto &c : cases) {
        QuorvantaTest::CapturedLog log;
        // The cases share one fixture, so SetUp() does not clear the caches between them.
        GmailService::clearCaches();
        gmailAllowed = c.gmailAllowed;
        // Ten failures are armed because one run may list messages more than once, with one query
        // after another.
        if (c.gmailFails)
            google.failNext(gmailMessages, 10, 400, "Bad query");
        slack.on("search.messages", FakeSlackServer::error("search_failed"));
        const PrepNote note = generate(weekly("w", kst(3, 10, 10), false));
        // The loop below indexes both lists, so their lengths have to agree first.
        ASSERT_EQ(note.warnings.size(), c.warningStarts.size());
        for (int i = 0; i < c.warningStarts.size(); ++i)
            EXPECT_TRUE(note.warnings[i].startsWith(c.warningStarts[i])) << note.warnings[i].toStdString();
        EXPECT_EQ(note.text, noteAnswer);
        EXPECT_EQ(note.emailCount, 0);
        EXPECT_EQ(note.slackCount, 0);
        const auto entries = log.flushed();
        int slackFailures = 0;
        int gmailFailures = 0;
        for (const auto &e : entries) {
            // Adds a bool, thus 1 for a matching entry and 0 otherwise. Each failure must be
            // logged once, at warning level.
            slackFailures += e.event == "slack.failed" && e.level == Log::Level::warning;
            gmailFailures += e.event == "gmail.failed" && e.level == Log::Level::warning;
            if (e.event == "generate.steps") {
                EXPECT_EQ(fieldsOf(e).at("slack"), "failed");
                EXPECT_EQ(fieldsOf(e).at("gmail"), c.gmailFails ? "failed" : "skipped");
            }
        }
        EXPECT_EQ(slackFailures, 1);
        EXPECT_EQ(gmailFailures, c.gmailFails ? 1 : 0);
    }
}

TEST_F(Generation, SearchWindowsAreClampedToOneYear)
{
    // Zero and negative values mean "not set" and give 30; from 1 upwards the value stands, up to
    // 365. So 400 becomes 365 and -5 becomes 30, the two values then followed into the real
    // queries.
    EXPECT_EQ(PrepNoteService::searchDays(0), 30);
    EXPECT_EQ(PrepNoteService::searchDays(-5), 30);
    EXPECT_EQ(PrepNoteService::searchDays(1), 1);
    EXPECT_EQ(PrepNoteService::searchDays(365), 365);
    EXPECT_EQ(PrepNoteService::searchDays(400), 365);

    // The two settings get different bad values, so a mix-up of the mail and Slack windows would
    // show in the queries.
    days[AppSettings::Key::prepEmailSearchDays] = 400;
    days[AppSettings::Key::prepSlackSearchDays] = -5;
    generate(weekly("w", kst(3, 10, 10), false));
    const auto lists = google.requests(gmailMessages);
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_TRUE(lists[0].param("q").contains("newer_than:365d")) << lists[0].param("q").toStdString();
    ASSERT_EQ(slackSearches(), 1);
    // 30 days before 2026-03-10 09:00 in Seoul.
    EXPECT_TRUE(slack.requests("search.messages")[0].param("query").endsWith("after:2026-02-08"))
        << slack.requests("search.messages")[0].param("query").toStdString();
}

// An answer is sent back to the model once if its language differs from that of the title or if it
// cites its sources. If that second call fails, the run still gives a note: the citing phrase is
// cut from the first answer and the next word capitalised, so "According to the emails, the launch
// slipped." becomes "The launch slipped."
TEST_F(Generation, TheAnswerIsRewrittenWhenInTheWrongLanguageOrCitingSources)
{
    const struct {
        QString title;
        QString answer;
        std::optional<int> rewriteStatus; // absent: no rewrite expected
        QString text;
        QString step;
    } cases[] = {
        {"Roadmap sync", "According to the emails, the launch slipped.", 200, "Rewritten.", "ok"},
        {"로드맵 싱크", "The launch slipped a week.", 200, "Rewritten.", "ok"},
        {"Roadmap sync", "The launch slipped a week.", std::nullopt, "The launch slipped a week.", "none"},
        {"Roadmap sync", "According to the emails, the launch slipped.", 400, "The launch slipped.", "failed"},
    };
    // With both searches off and a meeting that does not recur, the model calls left are the note
    // and its possible rewrite. A recap call could otherwise take one of the queued answers.
    gmailAllowed = false;
    slackToken.reset();
    for (const auto &c : cases) {
        QuorvantaTest::CapturedLog log;
        // The server's count runs on through the cases, so each case measures its own difference.
        const int before = ai.server.chatCount();
        ai.server.queueAnswer(c.answer);
        if (c.rewriteStatus == 200)
            ai.server.queueAnswer("Rewritten.");
        else if (c.rewriteStatus)
            ai.server.queueChat(FakeAIServer::error(*c.rewriteStatus, "bad request"));
        Meeting m = weekly("w", kst(3, 10, 10), false);
        m.title = c.title;
        const PrepNote note = generate(m);
        EXPECT_EQ(note.text, c.text) << c.answer.toStdString();
        EXPECT_EQ(ai.server.chatCount() - before, c.rewriteStatus ? 2 : 1);
        if (c.rewriteStatus) {
            // The target language comes from the meeting's title, and the user message is the
            // first answer alone, without the gathered mails or messages.
            EXPECT_EQ(ai.server.lastChat().system, PrepPrompt::rewriteSystem(PrepPrompt::language(c.title)));
            EXPECT_EQ(ai.server.lastChat().user, c.answer);
        }
        bool logged = false;
        for (const auto &e : log.flushed()) {
            if (e.event == "generate.steps") {
                EXPECT_EQ(fieldsOf(e).at("rewrite"), c.step);
            }
            logged = logged || e.event == "rewrite.failed";
        }
        EXPECT_EQ(logged, c.step == "failed");
    }
}

// Unlike a failed rewrite, a failed first call leaves no text to fall back on, so the error
// reaches the caller. The step entry belongs to finished runs and must be absent.
TEST_F(Generation, AFailedModelCallFailsTheRunWithoutAStepEntry)
{
    QuorvantaTest::CapturedLog log;
    gmailAllowed = false;
    slackToken.reset();
    ai.server.setChatHandler([](const FakeAIServer::ChatCall &) { return FakeAIServer::error(400, "bad request"); });
    EXPECT_THROW(generate(weekly("w", kst(3, 10, 10), false)), KavriError);
    for (const auto &e : log.flushed())
        EXPECT_NE(e.event, "generate.steps");
}

TEST_F(Generation, ClearDuringARealGenerationCancelsEverythingAndStoresNothing)
{
    gmailAllowed = false;
    slackToken.reset();
    // Keeps the model's answer back for three seconds, which leaves time to clear the service
    // while the request is open.
    ai.server.setChatDelay(3000);
    // A second service with its own file, whose generator is the real generate(). The context has
    // to be handed on, as it is what carries the cancellation down into the run.
    PrepNoteService service(dir.filePath("other.json"),
                            [this](Meeting m, std::optional<QString> notes, Async::Context context) {
                                return PrepNoteService::generate(std::move(m), std::move(notes), environment(),
                                                                 std::move(context));
                            },
                            [] { return std::optional<QString>(me); }, ai.clock, seoul);
    bool done = false;
    std::exception_ptr error;
    Async::start<PrepNote>(service.note(weekly("w", kst(3, 10, 10), false), false, std::nullopt),
                           [&](Async::Result<PrepNote> result) {
                               error = result.error;
                               done = true;
                           });
    // Waits until the model's request has arrived; clearing earlier would test a run that had not
    // yet reached the network.
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return ai.server.chatCount() == 1; }));
    service.clear();
    // Cancelled at once, not after the model's three seconds.
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return done; }, std::chrono::milliseconds(1500)));
    // The waiting caller must get a cancellation, not an ordinary failure, and no finished note.
    EXPECT_TRUE(error && Log::isCancellation(error));
    EXPECT_EQ(service.runningCount(), 0);
    EXPECT_FALSE(dir.exists("other.json"));
}

// Covers the text of a source line: who sent a mail, and how a Slack message is shortened into a
// title.
TEST(PrepNoteGeneration, SourceLines)
{
    const struct {
        QString from;
        QString sender;
    } senders[] = {
        {"\"Dana Lee\" <dana@partner.test>", "Dana Lee"},
        {"Dana Lee <dana@partner.test>", "Dana Lee"},
        {"<dana@partner.test>", "<dana@partner.test>"},
        {"dana@partner.test", "dana@partner.test"},
    };
    for (const auto &s : senders)
        EXPECT_EQ(PrepNoteService::senderName(s.from), s.sender) << s.from.toStdString();

    // Sixty characters is the longest text shown whole. The next one has 62: its first sixty are
    // 59 letters and a blank, and the title shows the 59 letters followed directly by the
    // ellipsis, so no blank is left before it.
    const QString sixty(60, u'a');
    SlackMessage message{"1", sixty, "kim", "#dev", std::nullopt, std::nullopt};
    EXPECT_EQ(PrepNoteService::slackSource(message).title, "#dev · kim: " + sixty);
    message.text = QString(59, u'a') + "  b";
    EXPECT_EQ(PrepNoteService::slackSource(message).title, "#dev · kim: " + QString(59, u'a') + "…");
    EXPECT_EQ(PrepNoteService::slackSource(message).id, "s-1");
    // The message was made without a permalink, so the source has no link instead of an empty one.
    EXPECT_EQ(PrepNoteService::slackSource(message).url, std::nullopt);
}

// Words for the reader are replaced only in certain positions. 독자 is swapped at the start of a
// word but not inside 애독자, and 독자님 loses its honorific along with the noun. A "you" followed by a
// blank, or at the end of an English phrase, stays.
TEST(PrepNoteGeneration, ReaderFormsInKoreanBecomeBonin)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"you는 준비됨", "본인는 준비됨"},
        {"you 준비", "you 준비"},
        {"독자의 일정", "본인의 일정"},
        {"애독자의 일정", "애독자의 일정"},
        {"회의 전 독자님께", "회의 전 본인께"},
        {"Thank you", "Thank you"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepNoteService::readerForms(c.in), c.out) << c.in.toStdString();
    // A citing phrase may stand anywhere in the text, in English or Korean, and "e-mails" with a
    // hyphen counts too. Merely stating a fact does not.
    EXPECT_TRUE(PrepNoteService::citesSources("Per Slack, nothing. 메일에 따르면 연기"));
    EXPECT_TRUE(PrepNoteService::citesSources("through recent e-mails we know"));
    EXPECT_FALSE(PrepNoteService::citesSources("The launch moved."));
}

} // namespace PrepNoteGenerationTestCases
