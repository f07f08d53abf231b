// Gathering and the whole brief, with scripted lookups and the fake AI server.
#include "Services/AI/AttendeeBriefService.h"

#include "Services/AI/KavriError.h"
#include "Support/Error.h"
#include "testkit/AITestRig.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"

#include <gtest/gtest.h>

#include <memory>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace AttendeeBriefGatherTestCases {

using namespace Qt::StringLiterals;
using namespace AttendeeBriefService;
using QuorvantaTest::AITestRig;
using QuorvantaTest::await;
using QuorvantaTest::spinUntil;

namespace {

// Turns ISO text into a UTC time, so comparisons do not depend on the machine's zone.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }

// Without a name the optional stays empty, which is different from an empty string.
Attendee person(const char *email, std::optional<QString> name = std::nullopt)
{
    Attendee a;
    a.email = QString::fromUtf8(email);
    a.name = std::move(name);
    return a;
}

// The reader and kim share corp.com and so are colleagues; mina at globex.com is the outsider.
// Tests vary the title, because the mail topic is taken from it. The id and start are fixed, since
// scriptedHistory checks that both reach the calendar lookup.
Meeting meeting(QString title)
{
    Meeting m;
    m.id = u"primary|evt1"_s;
    m.title = std::move(title);
    m.start = utc("2026-03-02T01:00:00Z");
    m.end = utc("2026-03-02T02:00:00Z");
    m.attendees = {person("me@corp.com"), person("kim@corp.com"), person("mina@globex.com")};
    m.attendees[0].isSelf = true;
    return m;
}

// The name matters as well as the address: words of the reader's own name do not count as a topic.
PrepNoteReader reader()
{
    PrepNoteReader r;
    r.email = u"me@corp.com"_s;
    r.name = u"Jun Park"_s;
    return r;
}

// What the scripted lookups answer, and what they were asked.
struct Script {
    std::optional<PeopleDirectory::Person> person;
    // Empty means that the lookup failed and nothing is known; an answer with count 0 means that
    // there were no meetings. The brief treats the two differently.
    std::optional<CalendarService::HistoryAnswer> history;
    GmailService::History mail;
    // When set, the mail lookup throws this instead of answering.
    std::exception_ptr mailError;
    std::optional<QString> body;
    std::optional<QString> about;

    // While closed, every lookup waits (cancellably) until open() is called.
    bool closed = false;
    // Wakes all the lookups that wait in pass.
    Async::Notifier gate;
    void open()
    {
        // The flag is cleared before the signal, so a lookup started by a woken one finds the gate
        // open instead of waiting for a signal that has already gone.
        closed = false;
        gate.fire();
    }

    // Names in the order in which the lookups started, not finished.
    QStringList calls;
    // Two levels: the outer one is empty if the mail lookup was never asked, the inner one if it
    // was asked without a topic.
    std::optional<std::optional<QString>> topicAsked;
    std::vector<Async::CancelToken> tokens;
    int cancelled = 0;
};

// The common start of every scripted lookup: note the call, then wait if the gate is closed. Token
// and name are taken by value because a coroutine can outlive its caller's temporaries. The Script
// is only pointed to, so it has to outlive the task.
QCoro::Task<void> pass(Script *s, Async::CancelToken token, QString name)
{
    // Noted before the wait, so a test can tell that a lookup has started while it still has no
    // answer.
    s->calls.append(name);
    s->tokens.push_back(token);
    try {
        if (s->closed)
            co_await Async::waitForSignal(&s->gate, &Async::Notifier::fired, token);
    } catch (...) {
        // Counts a wait that ended in an exception, as a cancelled one does. The exception is
        // passed on, so the code being tested sees the cancellation too.
        ++s->cancelled;
        throw;
    }
}

// The address is ignored: whoever is asked about, the script gives the same person.
QCoro::Task<std::optional<PeopleDirectory::Person>> scriptedPerson(Script *s, QString, Async::CancelToken token)
{
    co_await pass(s, token, u"directory"_s);
    // A copy: QCoro moves from any lvalue handed to co_return.
    co_return std::optional<PeopleDirectory::Person>(s->person);
}
QCoro::Task<std::optional<CalendarService::HistoryAnswer>> scriptedHistory(Script *s, QString, QDateTime before,
                                                                           std::optional<QString> excluding, int days,
                                                                           Async::Context context)
{
    co_await pass(s, context.token, u"calendar"_s);
    // Past meetings are those before this meeting's start, and the meeting itself is left out by
    // its id. These checks are EXPECTs because ASSERT contains a plain return, which a coroutine
    // may not have.
    EXPECT_EQ(before, utc("2026-03-02T01:00:00Z"));
    EXPECT_EQ(excluding, u"primary|evt1"_s);
    EXPECT_EQ(days, 365);
    // Copied for the reason given in scriptedPerson; a Script can serve several runs and is
    // compared with the result afterwards.
    co_return std::optional<CalendarService::HistoryAnswer>(s->history);
}
QCoro::Task<GmailService::History> scriptedMail(Script *s, QString, std::optional<QString> topic, int days, int max,
                                                Async::Context context)
{
    co_await pass(s, context.token, u"mail"_s);
    // Stored before the error is thrown, so the topic is known even when the lookup fails.
    s->topicAsked = topic;
    // Mail is searched over half a year and for at most four messages, while the calendar and the
    // latest mail look back a full year.
    EXPECT_EQ(days, 180);
    EXPECT_EQ(max, 4);
    if (s->mailError)
        std::rethrow_exception(s->mailError);
    co_return GmailService::History(s->mail);
}
QCoro::Task<std::optional<QString>> scriptedBody(Script *s, QString, int days, Async::Context context)
{
    co_await pass(s, context.token, u"body"_s);
    EXPECT_EQ(days, 365);
    co_return std::optional<QString>(s->body);
}
QCoro::Task<std::optional<QString>> scriptedAbout(Script *s, QString domain, Async::CancelToken token)
{
    // The domain becomes part of the recorded name, so a test can check which company was asked
    // about.
    co_await pass(s, token, u"company:"_s + domain);
    co_return std::optional<QString>(s->about);
}

// Binds the scripted coroutines to one Script. The lambdas are not coroutines themselves: they
// pass the pointer on as an argument, which the coroutine keeps in its own frame, so a running
// lookup does not depend on the lambda still being there.
Lookups lookups(Script &s)
{
    Lookups l;
    Script *p = &s;
    l.person = [p](QString e, Async::CancelToken t) { return scriptedPerson(p, std::move(e), std::move(t)); };
    l.calendarHistory = [p](QString e, QDateTime b, std::optional<QString> x, int d, Async::Context c) {
        return scriptedHistory(p, std::move(e), std::move(b), std::move(x), d, std::move(c));
    };
    l.mailHistory = [p](QString e, std::optional<QString> t, int d, int m, Async::Context c) {
        return scriptedMail(p, std::move(e), std::move(t), d, m, std::move(c));
    };
    l.latestBody = [p](QString e, int d, Async::Context c) { return scriptedBody(p, std::move(e), d, std::move(c)); };
    l.companyAbout = [p](QString d, Async::CancelToken t) { return scriptedAbout(p, std::move(d), std::move(t)); };
    return l;
}

TEST(AttendeeBriefGather, FiveLookupsRunTogetherForAnOutsider)
{
    Script s;
    // With the gate closed no lookup can finish, so five recorded calls prove that they run side
    // by side. Run one after another, they would stop at the first.
    s.closed = true;
    s.person = PeopleDirectory::Person{u"Mina Lee"_s, std::nullopt, u"CFO"_s, std::nullopt};
    s.history = CalendarService::HistoryAnswer{2, meeting(u"Kickoff"_s)};
    s.mail.estimate = 7;
    s.mail.recent = {GmailService::MessageMeta{u"mina@globex.com"_s, u"Quote"_s, utc("2026-02-01T00:00:00Z"), u"hi"_s}};
    s.body = u"Regards, Mina"_s;
    s.about = u"Globex — widgets"_s;

    std::optional<Context> gathered;
    // The empty list holds the words to leave out of the topic, and true allows the use of Gmail.
    Async::start<Context>(gather(person("mina@globex.com"), meeting(u"Budget roadmap"_s), u"me@corp.com"_s, {}, true,
                                 lookups(s)),
                          [&](Async::Result<Context> r) { gathered = r.get(); });
    // All five are waiting at once before any has an answer.
    ASSERT_TRUE(spinUntil([&] { return s.calls.size() == 5; }));
    // A result at this point would mean that gather had not waited for its lookups.
    EXPECT_FALSE(gathered);
    s.open();
    ASSERT_TRUE(spinUntil([&] { return gathered.has_value(); }));

    // Comparing with the script after the run works because the lookup returned a copy.
    EXPECT_EQ(gathered->person, s.person);
    EXPECT_EQ(gathered->meetingsCount, 2);
    EXPECT_EQ(gathered->lastMeeting->title, u"Kickoff"_s);
    EXPECT_EQ(gathered->emailEstimate, 7);
    EXPECT_EQ(gathered->recentEmails, s.mail.recent);
    EXPECT_EQ(gathered->latestBody, u"Regards, Mina"_s);
    EXPECT_EQ(gathered->companyDomain, u"globex.com"_s);
    EXPECT_EQ(gathered->companyInfo, u"Globex — widgets"_s);
    // globex.com differs from the reader's corp.com, and that makes her an outsider.
    EXPECT_TRUE(gathered->isExternal);
    // An outsider's mail is searched without a topic.
    ASSERT_TRUE(s.topicAsked);
    // The title does hold a topic, so this shows that it is left out on purpose: any mail with an
    // outsider is of interest.
    EXPECT_EQ(*s.topicAsked, std::nullopt);
    EXPECT_TRUE(s.calls.contains(u"company:globex.com"_s));
}

TEST(AttendeeBriefGather, CancellingTheParentCancelsEveryLookup)
{
    Script s;
    s.closed = true;
    Async::CancelToken parent;
    // Keeps the whole result instead of calling get in the callback, since get throws for a
    // cancelled task.
    std::optional<Async::Result<Context>> outcome;
    Async::start<Context>(gather(person("mina@globex.com"), meeting(u"Budget roadmap"_s), u"me@corp.com"_s, {}, true,
                                 lookups(s), Async::Context(parent)),
                          [&](Async::Result<Context> r) { outcome = r; });
    // Cancelling before all five wait would leave some of them uncounted.
    ASSERT_TRUE(spinUntil([&] { return s.calls.size() == 5; }));
    parent.cancel();
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(s.cancelled, 5);
    // The caller must see a cancellation, not a context put together from missing answers.
    EXPECT_THROW(outcome->get(), CancellationError);
}

TEST(AttendeeBriefGather, ColleaguesGetMailOnlyWithATopicAndNeverTheLatestMail)
{
    Script s;
    // One Script serves three runs, so the record is cleared each time. The two words are the
    // reader's name in lower case, to be kept out of the topic.
    auto run = [&](const char *title, bool gmailAllowed) {
        s.calls.clear();
        s.topicAsked.reset();
        return await(gather(person("kim@corp.com"), meeting(QString::fromUtf8(title)), u"me@corp.com"_s,
                            {u"jun"_s, u"park"_s}, gmailAllowed, lookups(s)));
    };
    run("Budget roadmap", true);
    // Neither the latest mail nor the company is looked up for a colleague. The comparison also
    // fixes the order in which the lookups start.
    EXPECT_EQ(s.calls, (QStringList{u"directory"_s, u"calendar"_s, u"mail"_s}));
    EXPECT_EQ(s.topicAsked, std::optional<std::optional<QString>>(u"(Budget roadmap)"_s));

    // Without leave to use Gmail the mail lookup is not even started; the rest goes on.
    run("Budget roadmap", false);
    EXPECT_EQ(s.calls, (QStringList{u"directory"_s, u"calendar"_s}));
    // The title is nothing but the reader's name. With those words left out no topic remains, and
    // a colleague's mail is not searched without one.
    run("Jun Park", true);
    EXPECT_EQ(s.calls, (QStringList{u"directory"_s, u"calendar"_s}));
}

TEST(AttendeeBriefGather, AFailingMailLookupIsLoggedAndCountsAsNoMail)
{
    // Set up before the run, so that the warning is captured.
    QuorvantaTest::CapturedLog log;
    Script s;
    s.mailError = std::make_exception_ptr(KavriError::http(500, u"boom"_s));
    s.history = CalendarService::HistoryAnswer{0, std::nullopt};
    const Context c = await(gather(person("mina@globex.com"), meeting(u"Budget roadmap"_s), u"me@corp.com"_s, {}, true,
                                   lookups(s)));
    // A failed mail lookup must not sink the others: the calendar's count of 0 still arrives as a
    // known zero.
    EXPECT_TRUE(c.recentEmails.empty());
    EXPECT_EQ(c.meetingsCount, 0);
    // Wait for the log before reading it, or the entry might not be there yet.
    log.flushed();
    const auto entries = log.withEvent(u"gmail.failed"_s);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::warning);
    EXPECT_EQ(entries[0].cat, Log::Category::people);
}

// --- The whole brief ---

TEST(AttendeeBriefWhole, ColleagueWithoutTopicMailGetsTheBaseBriefWithoutARequest)
{
    // The title "Jun Park" gives no topic, so there is no mail and nothing for the model to
    // summarise. The headline is built from the directory's job title and department.
    Script s;
    s.person = PeopleDirectory::Person{u"Kim Dahye"_s, std::nullopt, u"Engineer"_s, u"Platform"_s};
    s.history = CalendarService::HistoryAnswer{4, meeting(u"Standup"_s)};
    AITestRig rig;
    const AttendeeBrief b = await(brief(person("kim@corp.com"), meeting(u"Jun Park"_s), reader(), u"English"_s, true,
                                        rig.client, {}, lookups(s)));
    // No request reached the model, so the fields below come from the lookups alone.
    EXPECT_EQ(rig.server.chatCount(), 0);
    EXPECT_EQ(b.headline, u"Engineer · Platform"_s);
    EXPECT_EQ(b.meetingsCount, 4);
    EXPECT_EQ(b.meetingBadge(), std::nullopt);
}

TEST(AttendeeBriefWhole, ColleagueWithTopicMailAsksOnce)
{
    Script s;
    s.mail.estimate = 3;
    s.mail.recent = {GmailService::MessageMeta{u"Kim <kim@corp.com>"_s, u"Budget"_s, std::nullopt, u"numbers"_s}};
    // Filled in on purpose: if the company were looked up for a colleague, its text would appear
    // in the prompt and fail the check for COMPANY INFO.
    s.about = u"never asked for a colleague"_s;
    AITestRig rig;
    // The reply tests the parsing as well: the thinking block before the JSON is skipped, the
    // address matches in spite of its capitals, and an empty headline counts as none.
    rig.server.queueAnswer(u"<think>They owe numbers.</think>\n{\"people\":[{\"email\":\"KIM@corp.com\",\"headline\":\"\","
                           "\"summary\":\"Owes you the numbers.\",\"company_about\":\"Corp\"}]}"_s);
    const AttendeeBrief b = await(brief(person("kim@corp.com", u"Kim"_s), meeting(u"Budget roadmap"_s), reader(),
                                        u"English"_s, true, rig.client, {}, lookups(s)));
    // ASSERT, because lastChat needs a request to look at.
    ASSERT_EQ(rig.server.chatCount(), 1);
    const auto chat = rig.server.lastChat();
    EXPECT_EQ(chat.maxTokens, 700);
    EXPECT_DOUBLE_EQ(chat.temperature, 0.2);
    EXPECT_EQ(chat.system, systemPrompt(u"English"_s));
    const QString &user = chat.user;
    // The prompt says 6 months for the 180 days searched; the two have to be changed together.
    EXPECT_TRUE(user.contains(u"Emails with you about this meeting's topic (6 months): about 3; latest:\n"_s));
    EXPECT_FALSE(user.contains(u"Their latest email"_s));
    EXPECT_FALSE(user.contains(u"COMPANY INFO"_s));
    EXPECT_EQ(b.summary, u"Owes you the numbers."_s);
    EXPECT_EQ(b.headline, std::nullopt);
    // The model did send "Corp", but company text is dropped for a colleague.
    EXPECT_EQ(b.companyAbout, std::nullopt);
    EXPECT_FALSE(s.calls.contains(u"body"_s));
}

TEST(AttendeeBriefWhole, OutsiderWithNothingKnownIsAFirstMeetingWithoutARequest)
{
    Script s;
    // A known count of zero, which is what allows the "First meeting" badge.
    s.history = CalendarService::HistoryAnswer{0, std::nullopt};
    AITestRig rig;
    const AttendeeBrief b = await(brief(person("someone@gmail.com"), meeting(u"Intro"_s), reader(), u"English"_s, true,
                                        rig.client, {}, lookups(s)));
    EXPECT_EQ(rig.server.chatCount(), 0);
    EXPECT_TRUE(b.isExternal);
    // gmail.com is a public mail service, so the address says nothing about an employer and no
    // company is named.
    EXPECT_EQ(b.companyDomain, std::nullopt);
    EXPECT_EQ(b.meetingBadge(), u"First meeting"_s);
    EXPECT_EQ(b.historyLine(), std::nullopt);
}

TEST(AttendeeBriefWhole, OutsiderWithOnlyADirectoryTitleAsksOnce)
{
    Script s;
    // One job title is enough to ask the model about an outsider, whereas the colleague above had
    // a title and a department and caused no request.
    s.person = PeopleDirectory::Person{std::nullopt, std::nullopt, u"CFO"_s, std::nullopt};
    AITestRig rig;
    rig.server.queueAnswer(u"{\"people\":[{\"email\":\"someone@gmail.com\",\"headline\":\"CFO at Initech\",\"summary\":\"\","
                           "\"company_about\":\"Initech writes software.\"}]}"_s);
    const AttendeeBrief b = await(brief(person("someone@gmail.com"), meeting(u"Intro"_s), reader(), u"English"_s, true,
                                        rig.client, {}, lookups(s)));
    ASSERT_EQ(rig.server.chatCount(), 1);
    EXPECT_EQ(b.headline, u"CFO at Initech"_s);
    EXPECT_EQ(b.summary, std::nullopt);
    // Company text from the model is kept for an outsider even when the mail domain names no
    // company.
    EXPECT_EQ(b.companyAbout, u"Initech writes software."_s);
    // The calendar lookup failed: no count, no badge.
    EXPECT_EQ(b.meetingsCount, std::nullopt);
    EXPECT_EQ(b.meetingBadge(), std::nullopt);
    // An unknown history is left out of the prompt altogether, so the model is not told that there
    // were no meetings.
    EXPECT_FALSE(rig.server.lastChat().user.contains(u"Past meetings"_s));
}

TEST(AttendeeBriefWhole, AFailingModelGivesTheBaseBriefAndAWarning)
{
    QuorvantaTest::CapturedLog log;
    Script s;
    s.person = PeopleDirectory::Person{u"Mina Lee"_s, std::nullopt, u"CFO"_s, std::nullopt};
    AITestRig rig;
    rig.server.queueChat(QuorvantaTest::FakeAIServer::error(503, u"overloaded"_s));
    const AttendeeBrief b = await(brief(person("mina@globex.com"), meeting(u"Intro"_s), reader(), u"English"_s, true,
                                        rig.client, {}, lookups(s)));
    // The directory's title survives the failure, since the base brief is made from the lookups
    // and not from the reply.
    EXPECT_EQ(b.headline, u"CFO"_s);
    EXPECT_EQ(b.summary, std::nullopt);
    log.flushed();
    const auto entries = log.withEvent(u"kavri.failed"_s);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::warning);
    EXPECT_EQ(entries[0].cat, Log::Category::people);
    ASSERT_TRUE(entries[0].fields);
    // The status is logged as a field of its own, in text form, so it can be found without reading
    // the message.
    EXPECT_EQ(entries[0].fields->value(u"http.status"_s), u"503"_s);
}

TEST(AttendeeBriefWhole, AReplyWithoutTheAttendeeGivesTheBaseBrief)
{
    Script s;
    s.about = u"Globex — widgets"_s;
    AITestRig rig;
    // The reply is well formed and names one person, but the wrong one. It must be matched by
    // address, not taken because it is the sole entry.
    rig.server.queueAnswer(u"{\"people\":[{\"email\":\"other@globex.com\",\"summary\":\"Not this one.\"}]}"_s);
    const AttendeeBrief b = await(brief(person("mina@globex.com"), meeting(u"Intro"_s), reader(), u"English"_s, true,
                                        rig.client, {}, lookups(s)));
    ASSERT_EQ(rig.server.chatCount(), 1);
    // The gathered company text goes into the prompt with its domain.
    EXPECT_TRUE(rig.server.lastChat().user.contains(u"COMPANY INFO (globex.com): Globex — widgets\n"_s));
    EXPECT_EQ(b.summary, std::nullopt);
    // That raw text is not shown in place of an answer: without a matching entry the field stays
    // empty.
    EXPECT_EQ(b.companyAbout, std::nullopt);
}

TEST(AttendeeBriefWhole, AnAuthorizationRefusedTwiceGivesTheBaseBrief)
{
    QuorvantaTest::CapturedLog log;
    Script s;
    s.about = u"Globex — widgets"_s;
    AITestRig rig;
    // Two refusals are queued because the client tries once more after a 401; with a single one
    // the second request would not be refused.
    rig.server.queueChat(QuorvantaTest::FakeAIServer::error(401, u"expired"_s));
    rig.server.queueChat(QuorvantaTest::FakeAIServer::error(401, u"expired"_s));
    const AttendeeBrief b = await(brief(person("mina@globex.com"), meeting(u"Intro"_s), reader(), u"English"_s, true,
                                        rig.client, {}, lookups(s)));
    EXPECT_EQ(rig.server.chatCount(), 2);
    EXPECT_EQ(b.companyAbout, std::nullopt);
    // The domain comes from the address, so it does not need the model.
    EXPECT_EQ(b.companyDomain, u"globex.com"_s);
    log.flushed();
    // Two refused requests make one failed brief, and that is logged once.
    EXPECT_EQ(log.withEvent(u"kavri.failed"_s).size(), 1u);
}

TEST(AttendeeBriefWhole, OneFailingAttendeeLeavesTheOthersTheirBriefs)
{
    Script s;
    s.about = u"Globex — widgets"_s;
    AITestRig rig;
    // Answers follow the addresses in each request, so the order of arrival does not matter.
    rig.server.setChatHandler([](const QuorvantaTest::FakeAIServer::ChatCall &call) {
        if (call.user.contains(u"Email: bad@globex.com"_s))
            return QuorvantaTest::FakeAIServer::error(500, u"boom"_s);
        return QuorvantaTest::FakeAIServer::answer(
            u"{\"people\":[{\"email\":\"good@globex.com\",\"summary\":\"You owe a reply.\",\"company_about\":\"Widgets.\"}]}"_s);
    });
    // Both briefs are created before either is awaited. QCoro tasks start at once, so they overlap
    // while sharing one client and one Script.
    auto bad = brief(person("bad@globex.com"), meeting(u"Intro"_s), reader(), u"English"_s, true, rig.client, {},
                     lookups(s));
    auto good = brief(person("good@globex.com"), meeting(u"Intro"_s), reader(), u"English"_s, true, rig.client, {},
                      lookups(s));
    const AttendeeBrief first = await(std::move(bad));
    const AttendeeBrief second = await(std::move(good));
    // The failure ends in a brief without a summary, not in an exception, so awaiting the first
    // does not stop the test from reaching the second.
    EXPECT_EQ(first.summary, std::nullopt);
    EXPECT_EQ(second.summary, u"You owe a reply."_s);
    EXPECT_EQ(second.companyAbout, u"Widgets."_s);
}

} // namespace

} // namespace AttendeeBriefGatherTestCases
