/*
 * Exercises Feedback from the outside: screen tracking, ratings, in-app feedback and the mail
 * route. A test calls Feedback, then checks the trail it leaves in the log file, in the reporting
 * client's scope and spool, and in the reports the fake endpoint received. Feedback and AppInfo
 * keep process-wide state, so the fixture resets both around a test. With reporting stopped,
 * ratings still reach the log but in-app feedback is refused; the mail route works without
 * reporting at all. Log entries and received reports pile up within a test, so the counts checked
 * are running totals.
 */
#include "ReportingTestSupport.h"

#include "Diagnostics/Feedback.h"
#include "Diagnostics/ReportingClient.h"
#include "Support/AppInfo.h"
#include "testkit/FakeMailOpener.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

using Fields = QMap<QString, QString>;

// Adds to the reporting fixture what Feedback needs: a log to write to, a build address for mail
// and a settings store. Tests that need a running client call startReporting() themselves, so
// reporting is off by default.
class FeedbackTest : public ReportingFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use its log. The reset comes before the log
        // is handed over, so nothing left by an earlier test is carried into this one.
        ReportingFixture::SetUp();
        Feedback::resetForTesting();
        Feedback::setLogForTesting(log.get());
        useFeedbackAddress(QStringLiteral("feedback@example.com"));
    }
    void TearDown() override
    {
        // Feedback was given a bare pointer from log.get(), which does not keep the log alive. It
        // has to let go of it before the base fixture tears down, or later calls could write
        // through a dangling pointer.
        Feedback::setLogForTesting(nullptr);
        Feedback::resetForTesting();
        AppInfo::overrideInfoForTesting(std::nullopt);
        ReportingFixture::TearDown();
    }

    // Replaces the app's build information for the running test. With nullopt the address key is
    // left out altogether, which differs from a blank address; the version and build number stay,
    // as the mail body prints them as "1.4.2 (57)".
    static void useFeedbackAddress(std::optional<QString> address)
    {
        QVariantMap info{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.2")},
                         {QStringLiteral("CFBundleVersion"), QStringLiteral("57")}};
        if (address)
            info.insert(QStringLiteral("QVFeedbackEmail"), *address);
        AppInfo::overrideInfoForTesting(info);
    }

    // Gives the entries for one event written so far in the test, oldest first. The flush is
    // needed because the entries are read back from the file, not from memory.
    std::vector<Log::Entry> logged(const QString &event)
    {
        log->flush();
        return entriesWithEvent(readLogEntries(log->currentFilePath()), event);
    }

    // Delivers what the client holds and gives the feedback items the endpoint received.
    QList<QJsonObject> deliveredFeedback()
    {
        EXPECT_TRUE(ErrorReporting::flush(5s));
        return server.feedback();
    }

    // Lives in the test's own directory, so the "has rated" flag starts unset in a new test. The
    // base class owns dir and is built before this member, which makes the initializer valid.
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
};

// An entry without fields gives an empty map, so a missing field shows up as a failed comparison
// and not as access to an empty optional.
Fields fieldsOf(const Log::Entry &entry) { return entry.fields.value_or(Fields()); }

} // namespace

TEST_F(FeedbackTest, ScreenIsRecordedOnlyWhenItChanges)
{
    // The starting state after the reset: a screen name is present before anyone has set one.
    EXPECT_EQ(Feedback::screen(), QStringLiteral("launch"));
    EXPECT_TRUE(Feedback::screenFields().isEmpty());

    Feedback::setScreen(QStringLiteral("agenda.today"), {{QStringLiteral("count"), QStringLiteral("3")}});
    Feedback::setScreen(QStringLiteral("agenda.today"), {{QStringLiteral("count"), QStringLiteral("3")}});
    EXPECT_EQ(logged(QStringLiteral("screen")).size(), 1u);

    // The name is unchanged but count goes from 3 to 4, which is enough for a new entry. Together
    // with the next call the total becomes 1 + 2 = 3.
    Feedback::setScreen(QStringLiteral("agenda.today"), {{QStringLiteral("count"), QStringLiteral("4")}});
    // A field named "screen" keeps the caller's value.
    Feedback::setScreen(QStringLiteral("settings.about"), {{QStringLiteral("screen"), QStringLiteral("mine")}});
    const auto entries = logged(QStringLiteral("screen"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].cat, Log::Category::ui);
    EXPECT_EQ(entries[0].level, Log::Level::info);
    EXPECT_EQ(fieldsOf(entries[1]).value("screen"), QStringLiteral("agenda.today"));
    EXPECT_EQ(fieldsOf(entries[1]).value("count"), QStringLiteral("4"));
    EXPECT_EQ(fieldsOf(entries[2]).value("screen"), QStringLiteral("mine"));
    // Only the logged field is overridden by the caller's "mine"; the current screen is still the
    // name that was passed.
    EXPECT_EQ(Feedback::screen(), QStringLiteral("settings.about"));
    EXPECT_EQ(Feedback::screenFields(), Fields({{QStringLiteral("screen"), QStringLiteral("mine")}}));
}

TEST_F(FeedbackTest, ScreenTagsLaterReportsWhileReportingRuns)
{
    ASSERT_TRUE(startReporting());
    Feedback::setScreen(QStringLiteral("prep"));
    EXPECT_EQ(ErrorReporting::client()->tags().value(QStringLiteral("screen")), QStringLiteral("prep"));
    log->write(Log::Level::error, Log::Category::prep, QStringLiteral("prep.failed"));
    // The log is flushed before reporting so that the error has left the log and reached the
    // client by the time the client is drained. The single event expected below also shows that
    // the info entry from setScreen does not become an event.
    log->flush();
    ASSERT_TRUE(ErrorReporting::flush(5s));
    ASSERT_EQ(server.events().size(), 1);
    EXPECT_EQ(server.events().first().value("tags").toObject().value("screen").toString(), QStringLiteral("prep"));
}

TEST_F(FeedbackTest, RatingRecordsTheFirstRatingEvenWithReportingOff)
{
    const FeedbackContext context{QStringLiteral("prep"), {{QStringLiteral("rating"), QStringLiteral("theirs")}}, std::nullopt};
    EXPECT_FALSE(defaults.boolean(Feedback::hasRatedKey));
    // No event exists to link to while reporting is off, so the result is nullopt. The rating
    // still counts: it is logged and the flag is stored.
    EXPECT_EQ(Feedback::rate(context, true, defaults), std::nullopt);
    EXPECT_TRUE(defaults.boolean(Feedback::hasRatedKey));
    // The flag is already stored by now, so this entry carries first=false. It is about having
    // rated at all, not about the value, which differs here.
    EXPECT_EQ(Feedback::rate(context, false, defaults), std::nullopt);

    const auto entries = logged(QStringLiteral("rating"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(fieldsOf(entries[0]).value("first"), QStringLiteral("true"));
    EXPECT_EQ(fieldsOf(entries[1]).value("first"), QStringLiteral("false"));
    EXPECT_EQ(fieldsOf(entries[0]).value("feature"), QStringLiteral("prep"));
    // On a clash the context's own field wins.
    EXPECT_EQ(fieldsOf(entries[0]).value("rating"), QStringLiteral("theirs"));
    EXPECT_TRUE(spooled().isEmpty());
}

TEST_F(FeedbackTest, RatingBecomesAnEventWhileReportingRuns)
{
    ASSERT_TRUE(startReporting());
    Feedback::setScreen(QStringLiteral("agenda.day"));
    struct Case {
        bool good;
        const char *rating;
        QString sign;
    };
    for (const Case &c : {Case{true, "up", QStringLiteral("\U0001F44D")}, Case{false, "down", QStringLiteral("\U0001F44E")}}) {
        const FeedbackContext context{QStringLiteral("brief"), {{QStringLiteral("day"), QStringLiteral("2025-01-02")}}, std::nullopt};
        const auto id = Feedback::rate(context, c.good, defaults);
        ASSERT_TRUE(id) << c.rating;
        // Delivering inside the loop makes the last event received the one from this round.
        ASSERT_TRUE(ErrorReporting::flush(5s));
        const QJsonObject event = server.events().last();
        // The returned identifier is the event's own, which is what lets later feedback name this
        // rating in its context.
        EXPECT_EQ(event.value("event_id").toString(), *id);
        EXPECT_EQ(event.value("level").toString(), QStringLiteral("info"));
        EXPECT_EQ(event.value("message").toString(), QStringLiteral("rating.brief: ") + c.sign);
        // Feature and rating value form the grouping key. The day is not part of it and travels in
        // extra, so ratings of different days share a group.
        EXPECT_EQ(event.value("fingerprint").toArray(), QJsonArray({"rating", "brief", c.rating}));
        const QJsonObject tags = event.value("tags").toObject();
        EXPECT_EQ(tags.value("feature").toString(), QStringLiteral("brief"));
        EXPECT_EQ(tags.value("rating").toString(), QString::fromLatin1(c.rating));
        // A rating keeps the screen the user was on. Sent feedback differs: there the feature
        // takes the place of the screen while the item is captured.
        EXPECT_EQ(tags.value("screen").toString(), QStringLiteral("agenda.day"));
        EXPECT_EQ(event.value("extra").toObject().value("day").toString(), QStringLiteral("2025-01-02"));
    }
}

TEST_F(FeedbackTest, SendingWithReportingOffSendsNothing)
{
    const FeedbackContext context{QStringLiteral("general"), {}, std::nullopt};
    // Diagnostics, a contact address and a screenshot are all supplied, so the checks below would
    // notice if any of them were stored or sent.
    EXPECT_FALSE(Feedback::send(QStringLiteral("hi"), QStringLiteral("me@example.com"), context, true,
                                {QByteArray(700, 'x')}));
    // Nor once reporting was switched off after running.
    ASSERT_TRUE(startReporting());
    ErrorReporting::stop();
    EXPECT_FALSE(Feedback::send(QStringLiteral("hi"), std::nullopt, context, true, {QByteArray(700, 'x')}));
    EXPECT_TRUE(logged(QStringLiteral("feedback.sent")).empty());
    EXPECT_TRUE(spooledBytes().isEmpty());
    EXPECT_TRUE(server.reports().isEmpty());
}

TEST_F(FeedbackTest, PlainFeedbackCarriesNoAttachmentList)
{
    ASSERT_TRUE(startReporting());
    const FeedbackContext context{QStringLiteral("general"), {}, std::nullopt};
    const auto spooled = Feedback::send(QStringLiteral("Works well 👍🏽"), std::nullopt, context, false, {});
    // The item names its report in the client's spool, waiting for the upload.
    ASSERT_TRUE(spooled);
    const auto client = ErrorReporting::client();
    // The result refers to its client weakly, so holding on to it does not keep a stopped client
    // alive.
    EXPECT_EQ(spooled->client.lock(), client);
    ASSERT_TRUE(client->spool().pending().contains(spooled->name));
    EXPECT_TRUE(client->spool().read(spooled->name).contains("Works well"));
    const auto items = deliveredFeedback();
    ASSERT_EQ(items.size(), 1);
    // Parts that were not supplied are left out of the item entirely, not sent as empty values.
    EXPECT_FALSE(items[0].contains("attachments"));
    EXPECT_FALSE(items[0].contains("associated_event_id"));
    EXPECT_FALSE(items[0].contains("contact_email"));
    EXPECT_FALSE(items[0].contains("name"));
    EXPECT_EQ(items[0].value("source").toString(), ReportingClient::feedbackSourceCustom);

    const auto entries = logged(QStringLiteral("feedback.sent"));
    ASSERT_EQ(entries.size(), 1u);
    // The whole map is compared, so an extra field, such as the message text, would fail the test.
    // chars counts characters as a reader sees them: "Works well " is 11 and the thumb with its
    // skin tone is 1, giving 12, where UTF-16 units would give 15.
    EXPECT_EQ(fieldsOf(entries[0]),
              Fields({{"feature", "general"}, {"chars", "12"}, {"email", "false"}, {"diagnostics", "false"},
                      {"rating", "false"}, {"screenshots", "0"}, {"screenshot_kb", "0"}}));
}

TEST_F(FeedbackTest, FeedbackCarriesDiagnosticsScreenshotsAndItsContext)
{
    ASSERT_TRUE(startReporting());
    Feedback::setScreen(QStringLiteral("settings.about"));
    // Nothing flushes the log between this entry and the send, so the diagnostics must include
    // even what was written just before.
    log->write(Log::Level::info, Log::Category::app, QStringLiteral("marker.for.diagnostics"));
    const FeedbackContext context{QStringLiteral("prep"), {{QStringLiteral("prep"), QStringLiteral("ready")}}, std::nullopt};
    ASSERT_TRUE(Feedback::send(QStringLiteral("Missing attendee"), QStringLiteral("me@example.com"), context, true,
                               {QByteArray(700, 'a'), QByteArray(700, 'b')}));

    // The scope is back to the current screen once the item is stored.
    const auto client = ErrorReporting::client();
    EXPECT_FALSE(client->tags().contains(QStringLiteral("feature")));
    EXPECT_EQ(client->tags().value(QStringLiteral("screen")), QStringLiteral("settings.about"));
    EXPECT_TRUE(client->contexts().isEmpty());

    const auto items = deliveredFeedback();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0];
    EXPECT_EQ(item.value("contact_email").toString(), QStringLiteral("me@example.com"));
    // While it was captured, the item's scope named the feature as the screen.
    EXPECT_EQ(item.value("tags").toObject().value("screen").toString(), QStringLiteral("prep"));
    EXPECT_EQ(item.value("tags").toObject().value("feature").toString(), QStringLiteral("prep"));
    // Only the context's fields go here; the feature is carried as a tag and is not repeated.
    EXPECT_EQ(item.value("contexts").toObject().value("feedback_context").toObject(), QJsonObject({{"prep", "ready"}}));

    const QJsonArray attachments = item.value("attachments").toArray();
    // One diagnostics file plus two screenshots. Diagnostics come first and the screenshots follow
    // in the order given, numbered from 1.
    ASSERT_EQ(attachments.size(), 3);
    const auto attachment = [&](int i, const char *key) { return attachments[i].toObject().value(key).toString(); };
    EXPECT_EQ(attachment(0, "filename"), QStringLiteral("diagnostics.txt"));
    EXPECT_EQ(attachment(0, "content_type"), QStringLiteral("text/plain"));
    EXPECT_TRUE(QByteArray::fromBase64(attachment(0, "data").toLatin1()).contains("marker.for.diagnostics"));
    EXPECT_EQ(attachment(1, "filename"), QStringLiteral("screenshot-1.jpg"));
    EXPECT_EQ(attachment(2, "filename"), QStringLiteral("screenshot-2.jpg"));
    EXPECT_EQ(attachment(2, "content_type"), QStringLiteral("image/jpeg"));
    EXPECT_EQ(QByteArray::fromBase64(attachment(2, "data").toLatin1()), QByteArray(700, 'b'));

    const auto entries = logged(QStringLiteral("feedback.sent"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(fieldsOf(entries[0]).value("screenshots"), QStringLiteral("2"));
    // The sizes are added before the conversion: 700 + 700 = 1400 bytes gives 1, whereas cutting
    // each one down separately would give 0.
    EXPECT_EQ(fieldsOf(entries[0]).value("screenshot_kb"), QStringLiteral("1"));
    EXPECT_EQ(fieldsOf(entries[0]).value("email"), QStringLiteral("true"));
    EXPECT_EQ(fieldsOf(entries[0]).value("diagnostics"), QStringLiteral("true"));
    // The log records only that an address was given, never the address itself.
    EXPECT_FALSE(entries[0].toJSON().contains("me@example.com"));
}

TEST_F(FeedbackTest, FeedbackLinksToItsRatingOnlyWhenTheIdentifierParses)
{
    ASSERT_TRUE(startReporting());
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef");
    struct Case {
        QString given;
        std::optional<QString> linked;
    };
    // Accepted forms are normalized to 32 lowercase digits without braces or dashes. The last case
    // has the right length but ends in "g", which is no hex digit. An identifier that fails to
    // parse costs only the link; the feedback is still sent.
    const std::vector<Case> cases = {
        {hex, hex},
        {QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"), hex},
        {QStringLiteral("not-an-id"), std::nullopt},
        {hex.left(31) + QLatin1Char('g'), std::nullopt},
    };
    for (const auto &c : cases) {
        const FeedbackContext context{QStringLiteral("brief"), {}, c.given};
        ASSERT_TRUE(Feedback::send(QStringLiteral("bad"), std::nullopt, context, false, {}));
        const QJsonObject item = deliveredFeedback().last();
        if (c.linked)
            EXPECT_EQ(item.value("associated_event_id").toString(), *c.linked) << c.given.toStdString();
        else
            EXPECT_FALSE(item.contains("associated_event_id")) << c.given.toStdString();
    }
    // The last case did not parse, yet rating is true: the field tells whether the context held an
    // identifier, not whether a link was made.
    EXPECT_EQ(fieldsOf(logged(QStringLiteral("feedback.sent")).back()).value("rating"), QStringLiteral("true"));
}

TEST_F(FeedbackTest, FeedbackTheClientCannotKeepIsNotReportedAsSent)
{
    ASSERT_TRUE(startReporting());
    Feedback::setScreen(QStringLiteral("agenda.today"));
    const FeedbackContext context{QStringLiteral("general"), {{QStringLiteral("k"), QStringLiteral("v")}}, std::nullopt};
    // Larger than the whole spool may hold.
    EXPECT_FALSE(Feedback::send(QStringLiteral("hi"), std::nullopt, context, false, {QByteArray(6 * 1024 * 1024, 'x')}));
    EXPECT_TRUE(logged(QStringLiteral("feedback.sent")).empty());
    const auto client = ErrorReporting::client();
    // The scope is restored on the failing path too; otherwise later reports would carry this
    // feature and its fields.
    EXPECT_FALSE(client->tags().contains(QStringLiteral("feature")));
    EXPECT_EQ(client->tags().value(QStringLiteral("screen")), QStringLiteral("agenda.today"));
    EXPECT_TRUE(client->contexts().isEmpty());
}

TEST_F(FeedbackTest, MailBodyEndsWithTheSortedContextLine)
{
    struct Case {
        FeedbackContext context;
        QString line;
    };
    // The feature is merged into the fields as one more key and sorted with them, so it lands
    // between day and prep. A field already called "feature" wins over the context's own.
    const std::vector<Case> cases = {
        {{QStringLiteral("prep"), {{"prep", "ready"}, {"day", "2025-01-02"}}, std::nullopt}, QStringLiteral("day=2025-01-02 feature=prep prep=ready")},
        {{QStringLiteral("brief"), {}, std::nullopt}, QStringLiteral("feature=brief")},
        {{QStringLiteral("brief"), {{"feature", "own"}}, std::nullopt}, QStringLiteral("feature=own")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Feedback::contextLine(c.context), c.line);
        const QString body = Feedback::mailBody(QStringLiteral("Hello"), c.context);
        // The layout is the message, a blank line, a dash, the app and system line, then the
        // context line. The system version is read at run time so the test does not depend on the
        // machine.
        EXPECT_EQ(body, QStringLiteral("Hello\n\n\u2014\nQuorvanta 1.4.2 (57) \u00b7 Linux ") + Log::osVersion()
                            + QLatin1Char('\n') + c.line);
    }
}

TEST_F(FeedbackTest, MailAddressCarriesSubjectAndBodyIntact)
{
    // Holds the characters that have a meaning in a URL, plus a line break and non-Latin text. The
    // context adds another "&" through its field.
    const QString message = QStringLiteral("a&b=c+d #e %f?\n둘째 줄 👍🏽");
    const FeedbackContext context{QStringLiteral("search"), {{"q", "x&y"}}, std::nullopt};
    const auto url = Feedback::mailURL(message, context);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(), QStringLiteral("feedback@example.com"));
    EXPECT_FALSE(url->hasFragment());
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Quorvanta feedback"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), Feedback::mailBody(message, context));
    // No character of the text can be read as a delimiter by a mail program.
    const QByteArray encoded = url->toEncoded();
    // Some programs read a plus as a space, and a hash would cut the body off as a fragment. The
    // one ampersand left is the separator between subject and body.
    EXPECT_FALSE(encoded.contains('+'));
    EXPECT_FALSE(encoded.contains('#'));
    EXPECT_EQ(encoded.count('&'), 1);
}

TEST_F(FeedbackTest, MailNeedsAUsableBuildAddress)
{
    const FeedbackContext context{QStringLiteral("general"), {}, std::nullopt};
    // No address, a blank one, one without "@", and four whose characters would change the URL's
    // structure or break the address.
    for (const std::optional<QString> &address :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("   ")), std::optional<QString>(QStringLiteral("no-at-sign")),
          std::optional<QString>(QStringLiteral("a@b.c?attach=/etc/passwd")), std::optional<QString>(QStringLiteral("a b@c.d")),
          std::optional<QString>(QStringLiteral("x@y.z#frag")), std::optional<QString>(QStringLiteral("//evil.example/@x"))}) {
        useFeedbackAddress(address);
        EXPECT_FALSE(Feedback::mailURL(QStringLiteral("hi"), context)) << address.value_or(QStringLiteral("<none>")).toStdString();
        auto opener = std::make_shared<FakeMailOpener>();
        EXPECT_FALSE(Feedback::sendByMail(QStringLiteral("hi"), context, opener));
        // The address is rejected before the opener is asked, so not even a refused request is
        // recorded.
        EXPECT_TRUE(opener->requests.isEmpty());
    }
    const auto failures = logged(QStringLiteral("feedback.mail_failed"));
    // One entry for each of the seven addresses. Both mailURL and sendByMail ran for each, so only
    // sendByMail logs the failure.
    ASSERT_EQ(failures.size(), 7u);
    EXPECT_EQ(failures[0].level, Log::Level::error);
    EXPECT_EQ(fieldsOf(failures[0]).value("feature"), QStringLiteral("general"));
}

TEST_F(FeedbackTest, MailOpensTheMessageOrReportsTheRefusal)
{
    const FeedbackContext context{QStringLiteral("general"), {}, std::nullopt};
    auto opener = std::make_shared<FakeMailOpener>();
    EXPECT_TRUE(Feedback::sendByMail(QStringLiteral("Merci é👍🏽"), context, opener));
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first(), *Feedback::mailURL(QStringLiteral("Merci é👍🏽"), context));
    const auto sent = logged(QStringLiteral("feedback.mail"));
    ASSERT_EQ(sent.size(), 1u);
    // Again counted as seen by a reader: "Merci " is 6, the accented letter 1 and the thumb with
    // its skin tone 1, giving 8.
    EXPECT_EQ(fieldsOf(sent[0]), Fields({{"feature", "general"}, {"chars", "8"}}));

    // The address is still good here, so this failure comes from the opener's refusal and must be
    // logged like a missing address.
    opener->accepts = false;
    EXPECT_FALSE(Feedback::sendByMail(QStringLiteral("again"), context, opener));
    EXPECT_EQ(logged(QStringLiteral("feedback.mail_failed")).size(), 1u);
    // The mail route never touches the report spool.
    EXPECT_TRUE(spooledBytes().isEmpty());
}

// Parsing is static and needs neither a client nor the fixture.
TEST(ReportingClientIDs, ParsesEventIdentifiers)
{
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(ReportingClient::parseEventID(hex), hex);
    EXPECT_EQ(ReportingClient::parseEventID(hex.toUpper()), hex);
    EXPECT_EQ(ReportingClient::parseEventID(QStringLiteral("01234567-89ab-cdef-0123-456789abcdef")), hex);
    EXPECT_EQ(ReportingClient::parseEventID(QStringLiteral("{01234567-89ab-cdef-0123-456789abcdef}")), hex);
    // Empty, too short, one digit too many (33), a non-hex last digit, and a dashed form with "+"
    // where a dash belongs. The last has the right length and digits, so the separators themselves
    // must be checked.
    for (const QString &bad : {QString(), QStringLiteral("abc"), hex + QLatin1Char('0'), hex.left(31) + QLatin1Char('z'),
                               QStringLiteral("01234567-89ab-cdef-0123+456789abcdef")})
        EXPECT_EQ(ReportingClient::parseEventID(bad), std::nullopt) << bad.toStdString();
}
