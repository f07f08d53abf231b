/*
 * Exercises error reporting from its start conditions to delivery at a fake server. Log entries
 * reach it through the log's hook or directly through forward(); lower levels become breadcrumbs,
 * while errors and faults pass the throttle, are cleaned and land in the spool, from which
 * upload() sends them. The fixture supplies the environment, the log, a clock moved by hand and
 * the server. Reporting is shared by the whole process through static functions, so a case calls
 * startReporting() before it expects anything stored, and flushes the log before it looks for the
 * effect of a write.
 */
#include "ReportingTestSupport.h"

#include "Diagnostics/ErrorReporting.h"
#include "Support/AppInfo.h"

#include <QJsonArray>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

// Builds an entry without writing it, so that forward() and fingerprint() can be tried without the
// log's hook. The default category is why the expected fingerprints begin with calendar.
Log::Entry entry(Log::Level level, const QString &event, std::optional<QMap<QString, QString>> fields = std::nullopt,
                 Log::Category cat = Log::Category::calendar)
{
    Log::Entry e;
    e.level = level;
    e.cat = cat;
    e.event = event;
    e.fields = std::move(fields);
    return e;
}

class ErrorReportingTest : public ReportingFixture {};

} // namespace

TEST_F(ErrorReportingTest, StartsOnlyWhenEveryConditionHolds)
{
    struct Case {
        const char *name;
        std::function<void(ErrorReporting::Environment &)> change;
    };
    // Each change breaks one condition of an environment that is otherwise accepted. The ftp case
    // keeps a loopback host, so its refusal has to come from the scheme and not from the host.
    const std::vector<Case> refused = {
        {"test run", [](auto &env) { env.runningTests = true; }},
        {"bare executable", [](auto &env) { env.bundled = false; }},
        {"switched off", [](auto &env) { env.enabledInSettings = false; }},
        {"no endpoint", [](auto &env) { env.dsn.reset(); }},
        {"plain http to another host", [](auto &env) { env.dsn = QStringLiteral("http://k@reports.example.com/api"); }},
        {"another scheme", [](auto &env) { env.dsn = QStringLiteral("ftp://k@127.0.0.1/api"); }},
    };
    for (const auto &c : refused) {
        // Made anew for each case, or a condition broken by an earlier one would still be broken
        // and hide what the current change does.
        auto env = environment();
        c.change(env);
        EXPECT_FALSE(ErrorReporting::start(env)) << c.name;
        EXPECT_FALSE(ErrorReporting::isRunning()) << c.name;
        // Error is a level that becomes a stored event, so a hook left behind by a refused start
        // would show up as a file in the spool.
        log->write(Log::Level::error, Log::Category::app, QStringLiteral("refused.") + QString::fromLatin1(c.name));
        log->flush();
        EXPECT_TRUE(spooled().isEmpty()) << c.name << ": the log's hook must stay unset";
    }
    // Runs after six refusals in the same process, which shows that a refused start leaves nothing
    // behind that blocks a later one.
    EXPECT_TRUE(startReporting());
    EXPECT_TRUE(ErrorReporting::isRunning());
    ASSERT_TRUE(ErrorReporting::client());
    EXPECT_EQ(ErrorReporting::client()->tags().value(QStringLiteral("session")), Log::sessionID());
    EXPECT_EQ(ErrorReporting::client()->options().maxBreadcrumbs, 60);
    EXPECT_EQ(ErrorReporting::client()->options().environment, QStringLiteral("production"));
}

TEST_F(ErrorReportingTest, SettingCountsAsOnUnlessStoredFalse)
{
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    EXPECT_TRUE(ErrorReporting::isEnabledInSettings(defaults));
    defaults.set(ErrorReporting::telemetryKey, false);
    EXPECT_FALSE(ErrorReporting::isEnabledInSettings(defaults));
    defaults.set(ErrorReporting::telemetryKey, true);
    EXPECT_TRUE(ErrorReporting::isEnabledInSettings(defaults));
    // Text that is no Boolean counts as on, like a missing key. Code that reads the key must
    // therefore look for a stored false and not for a stored true.
    defaults.set(ErrorReporting::telemetryKey, QStringLiteral("maybe"));
    EXPECT_TRUE(ErrorReporting::isEnabledInSettings(defaults));
    // Read back from the file, where Booleans are text.
    defaults.set(ErrorReporting::telemetryKey, false);
    // Puts the value into the file before the second store opens it; otherwise reread could find
    // no key and report the setting as on.
    defaults.sync();
    UserDefaults reread(dir.filePath(QStringLiteral("settings.conf")));
    EXPECT_FALSE(ErrorReporting::isEnabledInSettings(reread));
}

TEST_F(ErrorReportingTest, FingerprintTakesTheFirstStatusLikeField)
{
    using Fields = QMap<QString, QString>;
    struct Case {
        std::optional<Fields> fields;
        QStringList expected;
    };
    // The four parts are category, event, error type and status. The status is looked for in
    // http.status, then url.code, then slack.code, so 503 wins over ratelimited and -1009 over x.
    // A missing part stays as an empty string, which keeps the positions fixed.
    const std::vector<Case> cases = {
        {std::nullopt, {"calendar", "fetch.failed", "", ""}},
        {Fields{{"error.type", "HTTPError"}, {"http.status", "503"}, {"slack.code", "ratelimited"}},
         {"calendar", "fetch.failed", "HTTPError", "503"}},
        {Fields{{"url.code", "-1009"}, {"slack.code", "x"}}, {"calendar", "fetch.failed", "", "-1009"}},
        {Fields{{"slack.code", "invalid_auth"}}, {"calendar", "fetch.failed", "", "invalid_auth"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorReporting::fingerprint(entry(Log::Level::error, "fetch.failed", c.fields)), c.expected);
    EXPECT_EQ(ErrorReporting::fingerprint(entry(Log::Level::error, "fetch.failed")).join('|'),
              QStringLiteral("calendar|fetch.failed||"));
}

TEST_F(ErrorReportingTest, EntriesBecomeBreadcrumbsOrEventsByLevel)
{
    ASSERT_TRUE(startReporting());
    auto client = ErrorReporting::client();
    // Leaves no trace: three entries are forwarded before the breadcrumbs are counted, and two are
    // found.
    ErrorReporting::forward(entry(Log::Level::debug, "quiet"));
    ErrorReporting::forward(entry(Log::Level::notice, "refresh.ok", QMap<QString, QString>{{"count", "3"}}));
    // A breadcrumb takes the event name as its message. The msg set here must not appear in it,
    // unlike in an error event, where msg follows the event name.
    auto warning = entry(Log::Level::warning, "fetch.slow");
    warning.msg = QStringLiteral("message text is not used");
    ErrorReporting::forward(warning);

    const auto crumbs = client->breadcrumbs();
    ASSERT_EQ(crumbs.size(), 2);
    EXPECT_EQ(crumbs[0].level, Breadcrumb::Level::info);
    EXPECT_EQ(crumbs[0].category, QStringLiteral("calendar"));
    EXPECT_EQ(crumbs[0].message, QStringLiteral("refresh.ok"));
    EXPECT_EQ(crumbs[0].data.value("count"), QStringLiteral("3"));
    EXPECT_EQ(crumbs[1].level, Breadcrumb::Level::warning);
    EXPECT_EQ(crumbs[1].message, QStringLiteral("fetch.slow"));
    EXPECT_TRUE(spooled().isEmpty());

    // The fields are split on the way: op, http.status and error.type become tags that reports can
    // be searched by, and n, which is none of these, goes to extra.
    auto error = entry(Log::Level::error, "fetch.failed",
                       QMap<QString, QString>{{"op", "op-1"}, {"http.status", "500"}, {"error.type", "HTTPError"}, {"n", "2"}});
    error.msg = QStringLiteral("Server error");
    ErrorReporting::forward(error);
    ErrorReporting::forward(entry(Log::Level::fault, "crash.previous_session", std::nullopt, Log::Category::crash));

    const auto events = spooled();
    ASSERT_EQ(events.size(), 2);
    const QJsonObject first = events[0];
    EXPECT_EQ(first.value("level").toString(), QStringLiteral("error"));
    EXPECT_EQ(first.value("message").toString(), QStringLiteral("calendar.fetch.failed: Server error"));
    EXPECT_EQ(first.value("fingerprint").toArray(), QJsonArray({"calendar", "fetch.failed", "HTTPError", "500"}));
    const QJsonObject tags = first.value("tags").toObject();
    EXPECT_EQ(tags.value("cat").toString(), QStringLiteral("calendar"));
    EXPECT_EQ(tags.value("event").toString(), QStringLiteral("fetch.failed"));
    EXPECT_EQ(tags.value("op").toString(), QStringLiteral("op-1"));
    EXPECT_EQ(tags.value("http.status").toString(), QStringLiteral("500"));
    EXPECT_EQ(tags.value("error.type").toString(), QStringLiteral("HTTPError"));
    EXPECT_FALSE(tags.contains("n"));
    EXPECT_EQ(first.value("extra").toObject().value("n").toString(), QStringLiteral("2"));
    // The notice and the warning from above travel with the error, which is how entries too mild
    // for a report of their own still reach the server.
    EXPECT_EQ(first.value("breadcrumbs").toArray().size(), 2);
    EXPECT_EQ(first.value("release").toString(), QStringLiteral("quorvanta@") + AppInfo::version() + "+" + AppInfo::build());

    EXPECT_EQ(events[1].value("level").toString(), QStringLiteral("fatal"));
    // Category and event are joined by a dot, so the doubled word comes from category crash plus
    // event crash.previous_session. Without msg there is no colon and no text after it.
    EXPECT_EQ(events[1].value("message").toString(), QStringLiteral("crash.crash.previous_session"));
    EXPECT_FALSE(events[1].contains("extra"));
}

TEST_F(ErrorReportingTest, ThrottlePassesOneEventPerFingerprintEvery600Seconds)
{
    ASSERT_TRUE(startReporting());
    const auto error = entry(Log::Level::error, "fetch.failed");
    ErrorReporting::forward(error);
    clock->advance(599s);
    ErrorReporting::forward(error);
    EXPECT_EQ(spooled().size(), 1);
    // Exactly 600 s after the first event the next one passes, so the limit itself counts as
    // elapsed. The refusal at 599 s did not start a new wait.
    clock->advance(1s);
    ErrorReporting::forward(error);
    EXPECT_EQ(spooled().size(), 2);
    // Another fingerprint has its own time.
    ErrorReporting::forward(entry(Log::Level::error, "other.failed"));
    EXPECT_EQ(spooled().size(), 3);
}

TEST(Throttle, RefusedPassesDoNotMoveTheKeysTime)
{
    Throttle throttle(600);
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    QList<int> passed;
    // Asks every 100 s. 0 passes, 100 to 500 are refused, 600 and 1200 pass, and 1300 is refused.
    // If a refusal moved the stored time, the key would never be quiet for 600 s and only 0 would
    // pass.
    for (int t = 0; t <= 1300; t += 100)
        if (throttle.allow(QStringLiteral("k"), start.addSecs(t)))
            passed.push_back(t);
    EXPECT_EQ(passed, QList<int>({0, 600, 1200}));
}

TEST_F(ErrorReportingTest, NoSecretOrAddressReachesTheSpoolOrTheEndpoint)
{
    ASSERT_TRUE(startReporting());
    const QString token = QStringLiteral("ya29.a0AfH6SMBx-secretvalue_123");
    const QString address = QStringLiteral("jane.doe@example.com");
    // An info entry makes no report of its own, but as a breadcrumb it is stored inside the error
    // that follows. Its message and fields need the same scrubbing as the error's.
    log->write(Log::Level::info, Log::Category::auth, QStringLiteral("token.refreshed"),
               QStringLiteral("Bearer %1 for %2").arg(token, address), {{QStringLiteral("who"), address}});
    log->write(Log::Level::error, Log::Category::auth, QStringLiteral("token.failed"),
               QStringLiteral("refresh with %1 for %2 failed").arg(token, address),
               {{QStringLiteral("detail"), QStringLiteral("token=%1 user %2").arg(token, address)}});
    log->flush();
    ASSERT_EQ(spooled().size(), 1);
    const QByteArray stored = spooledBytes();
    // Looks for a part of the token and of the address, so that a replacement which cuts off only
    // the beginning or the end is noticed too.
    EXPECT_FALSE(stored.contains("secretvalue")) << stored.constData();
    EXPECT_FALSE(stored.contains("jane.doe")) << stored.constData();
    EXPECT_TRUE(stored.contains("example.com")); // the domain alone stays

    // The request body is checked apart from the spool, because upload() builds what is sent and
    // the stored bytes alone do not show that.
    ASSERT_TRUE(await(ErrorReporting::client()->upload()));
    ASSERT_EQ(server.events().size(), 1);
    const QByteArray sent = server.requests(FakeReportServer::storePath).first().body;
    EXPECT_FALSE(sent.contains("secretvalue"));
    EXPECT_FALSE(sent.contains("jane.doe"));
    // A delivered report leaves the spool; a copy that stayed would be sent again by the next
    // upload.
    EXPECT_TRUE(spooled().isEmpty());
}

TEST_F(ErrorReportingTest, SanitizeClearsPersonalFieldsAndScrubsTexts)
{
    ReportEvent event;
    event.serverName = QStringLiteral("alices-laptop");
    event.user = ReportEvent::User{QStringLiteral("ref1"), {{QStringLiteral("domain"), QStringLiteral("example.com")}},
                                   QStringLiteral("10.0.0.2"), QStringLiteral("a@example.com"), QStringLiteral("alice")};
    event.request = QJsonObject{{QStringLiteral("url"), QStringLiteral("https://x")}};
    event.message = QStringLiteral("failed for bob@example.org");
    event.exceptions = {{QStringLiteral("Err"), QStringLiteral("token=abcdef")}};
    Breadcrumb crumb;
    crumb.message = QStringLiteral("Bearer abc.def");
    event.breadcrumbs = {crumb};
    // Holds a number beside a text: 42 has to come back as the same number, while the address
    // inside the string is replaced.
    event.extra = QVariantMap{{QStringLiteral("count"), 42}, {QStringLiteral("who"), QStringLiteral("carol@example.net")}};

    // Returns a cleaned event in which whole fields are dropped or texts are rewritten. Server
    // name, request, IP address, e-mail and user name go; the user's id and data stay. In texts
    // the word before a secret remains, so token=abcdef becomes token=<redacted>, and an address
    // keeps its domain.
    const ReportEvent clean = ErrorReporting::sanitize(event);
    EXPECT_FALSE(clean.serverName);
    ASSERT_TRUE(clean.user);
    EXPECT_EQ(clean.user->id, QStringLiteral("ref1"));
    EXPECT_EQ(clean.user->data.value("domain"), QStringLiteral("example.com"));
    EXPECT_FALSE(clean.user->ipAddress);
    EXPECT_FALSE(clean.user->email);
    EXPECT_FALSE(clean.user->username);
    EXPECT_FALSE(clean.request);
    EXPECT_EQ(*clean.message, QStringLiteral("failed for \u2026@example.org"));
    EXPECT_EQ(clean.exceptions[0].value, QStringLiteral("token=<redacted>"));
    EXPECT_EQ(clean.breadcrumbs[0].message, QStringLiteral("Bearer <redacted>"));
    EXPECT_EQ(clean.extra->value("count"), QVariant(42));
    EXPECT_EQ(clean.extra->value("who").toString(), QStringLiteral("\u2026@example.net"));
}

TEST_F(ErrorReportingTest, UserIsAReferenceOfTheAddressAndItsDomain)
{
    ErrorReporting::setUser(QStringLiteral("Jane@Example.COM"));
    EXPECT_FALSE(ErrorReporting::client()); // before start: nothing
    ASSERT_TRUE(startReporting());
    // Given again now that a client exists, so the checks below do not depend on what became of
    // the call made before the start.
    ErrorReporting::setUser(QStringLiteral("Jane@Example.COM"));
    const auto user = ErrorReporting::client()->user();
    ASSERT_TRUE(user);
    // The id matches the reference of the lower-case address, so different spellings of one
    // address count as one user. The domain keeps the case in which it was typed.
    EXPECT_EQ(user->id, Log::ref(QStringLiteral("jane@example.com")));
    EXPECT_EQ(user->data.value("domain"), QStringLiteral("Example.COM"));

    ErrorReporting::forward(entry(Log::Level::error, "x.failed"));
    const QByteArray stored = spooledBytes();
    EXPECT_FALSE(stored.contains("Jane@")) << stored.constData();
    EXPECT_TRUE(stored.contains(Log::ref(QStringLiteral("jane@example.com")).toUtf8()));

    ErrorReporting::setUser(std::nullopt);
    EXPECT_FALSE(ErrorReporting::client()->user());
}

TEST(ModalHangGuard, NestedDialogsPauseAndResumeOnce)
{
    int pauses = 0;
    int resumes = 0;
    // Depth decides when the callbacks run: 0 to 1 pauses, 1 to 2 and back does nothing, and 1 to
    // 0 resumes. Pausing on each dialog would resume hang detection while an outer dialog is still
    // open.
    ModalHangGuard guard([&] { ++pauses; }, [&] { ++resumes; });
    guard.didShowModal(); // unbalanced: ignored
    EXPECT_EQ(guard.depth(), 0);
    guard.willShowModal();
    guard.willShowModal();
    EXPECT_EQ(pauses, 1);
    guard.didShowModal();
    EXPECT_EQ(resumes, 0);
    guard.didShowModal();
    EXPECT_EQ(resumes, 1);
    // One call too many after the balance is reached. If it took the depth to -1, the next dialog
    // would only bring it back to 0 and never pause.
    guard.didShowModal();
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(guard.depth(), 0);
}

TEST_F(ErrorReportingTest, TestReportTellsWhetherItWasStoredAndDelivered)
{
    // Refuses before it writes its log entry, as the search of the log file below shows.
    EXPECT_FALSE(ErrorReporting::sendTestReport(1s).stored); // not running: nothing written
    log->flush();
    EXPECT_TRUE(entriesWithEvent(readLogEntries(log->currentFilePath()), "reporting.test").empty());

    ASSERT_TRUE(startReporting());
    const auto first = ErrorReporting::sendTestReport(5s);
    EXPECT_TRUE(first.stored);
    EXPECT_TRUE(first.delivered);
    ASSERT_EQ(server.events().size(), 1);
    EXPECT_EQ(server.events()[0].value("message").toString(), QStringLiteral("app.reporting.test"));
    EXPECT_EQ(server.events()[0].value("extra").toObject().value("note").toString(), ErrorReporting::testNote);

    // Within 600 s of the first the throttle refuses it, and the sender learns so.
    clock->advance(120s);
    // The clock stands 120 s after the first report, which is under the 600 s limit. delivered has
    // to describe this report alone and stay false although the first one arrived.
    const auto second = ErrorReporting::sendTestReport(5s);
    EXPECT_FALSE(second.stored);
    EXPECT_FALSE(second.delivered);
    EXPECT_EQ(server.events().size(), 1);
}

TEST_F(ErrorReportingTest, TestReportThatCannotBeDeliveredSaysSo)
{
    // With this answer the server is reached but does not accept the report, so stored and
    // delivered come out different.
    server.answer({503});
    ASSERT_TRUE(startReporting());
    const auto report = ErrorReporting::sendTestReport(5s);
    EXPECT_TRUE(report.stored);
    EXPECT_FALSE(report.delivered);
    EXPECT_EQ(spooled().size(), 1); // kept for a later try
}

TEST_F(ErrorReportingTest, StoppingEndsForwardingAndDropsUnsentReports)
{
    // Should an upload run, a 503 keeps the report in the spool. The spool found empty later is
    // then the work of stop() and not of a successful delivery.
    server.answer({503});
    ASSERT_TRUE(startReporting());
    log->write(Log::Level::error, Log::Category::app, QStringLiteral("first.failed"));
    log->flush();
    ASSERT_EQ(spooled().size(), 1);
    ErrorReporting::stop();
    EXPECT_FALSE(ErrorReporting::isRunning());
    EXPECT_TRUE(spooled().isEmpty());
    log->write(Log::Level::error, Log::Category::app, QStringLiteral("second.failed"));
    log->flush();
    EXPECT_TRUE(spooled().isEmpty());
    // Stopping detaches reporting alone: the log goes on writing its own file, and the entry is
    // there once.
    EXPECT_EQ(entriesWithEvent(readLogEntries(log->currentFilePath()), "second.failed").size(), 1u);
    EXPECT_FALSE(ErrorReporting::sendTestReport(1s).stored);
    // A closed client uploads nothing.
    drainEvents();
    // The events were run first, so an upload queued before the stop would have had its chance to
    // reach the server and be counted.
    EXPECT_EQ(server.count(FakeReportServer::storePath), 0);
}

