// Starting the app at login: the one-time default and the autostart file.
#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include "Distribution/LoginItem.h"
#include "Support/FileError.h"
#include "Support/UserDefaults.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>

using namespace QuorvantaTest;
using Status = LoginItem::Status;
using Outcome = LoginItem::Outcome;

namespace {

// Handed to Places::of as the home folder, so the verdict on the literal paths below does not
// depend on the account that runs the tests.
const QString home = QStringLiteral("/home/ana");

// Counts how often applyDefaultOnce reaches each callback, while a test steers the answers through
// status and registrationFails. googletest builds a new fixture per test, but within one test the
// counters and the stored flag carry over from one apply() to the next.
class LoginItemDefault : public ::testing::Test {
protected:
    TempDir dir;
    // Must stay below dir: members are built in order of declaration, and this initializer asks
    // dir for the path.
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.ini"))};
    Status status = Status::notRegistered;
    int statusCalls = 0;
    int registrations = 0;
    bool registrationFails = false;

    // The callbacks read the members when they are called, so a test may change status or
    // registrationFails between two calls. The counter goes up before the throw, so one failed and
    // one good attempt give registrations == 2.
    Outcome apply(const QString &bundle = QStringLiteral("/opt/Quorvanta"))
    {
        return LoginItem::applyDefaultOnce(
            defaults, AppMover::location(bundle, AppMover::Places::of(home, {}, {})),
            [this] {
                ++statusCalls;
                return status;
            },
            [this] {
                ++registrations;
                if (registrationFails)
                    throw FileError(EACCES);
            });
    }
    bool applied() const { return defaults.boolean(LoginItem::defaultAppliedKey()); }
};

TEST_F(LoginItemDefault, WaitsUntilTheAppRunsInstalledThenRegistersOnce)
{
    CapturedLog log;
    EXPECT_EQ(apply(QStringLiteral("/media/ana/USB/Quorvanta")), Outcome::deferred);
    EXPECT_FALSE(applied());
    // The place is judged first: while the app is not installed, the login item's status is not
    // even asked for.
    EXPECT_EQ(statusCalls, 0);
    log.flushed();
    const auto deferred = log.withEvent(QStringLiteral("login_item.deferred"));
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0].fields->value(QStringLiteral("reason")), QStringLiteral("not_in_applications"));

    // The deferral stored no flag, so this call gets through: status answers notRegistered, which
    // leads to one registration and then sets the flag.
    EXPECT_EQ(apply(QStringLiteral("/home/ana/.local/opt/Quorvanta")), Outcome::enabled);
    EXPECT_EQ(registrations, 1);
    EXPECT_TRUE(applied());
    log.flushed();
    const auto done = log.withEvent(QStringLiteral("login_item.default"));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].fields->value(QStringLiteral("outcome")), QStringLiteral("enabled"));

    // Once applied it never asks again, and logs nothing.
    log.clear();
    // This call names /opt/Quorvanta, another place than the one that set the flag; the flag alone
    // decides, and both counters stay at 1.
    EXPECT_EQ(apply(), Outcome::alreadyApplied);
    EXPECT_EQ(statusCalls, 1);
    EXPECT_EQ(registrations, 1);
    EXPECT_TRUE(log.flushed().empty());
}

TEST_F(LoginItemDefault, LeavesTheUsersChoiceAsItFindsIt)
{
    struct Case {
        Status status;
        Outcome outcome;
        const char *logged;
    };
    for (const Case &c : {Case{Status::enabled, Outcome::alreadyOn, "already_on"},
                          Case{Status::requiresApproval, Outcome::leftOff, "left_off"}}) {
        // The settings outlive a pass of the loop: with the first case's flag still there, the
        // second would end as alreadyApplied.
        defaults.remove(LoginItem::defaultAppliedKey());
        CapturedLog log;
        status = c.status;
        EXPECT_EQ(apply(), c.outcome);
        EXPECT_EQ(registrations, 0);
        // An item the user switched off sets the flag too, so later starts do not turn it on
        // again.
        EXPECT_TRUE(applied());
        log.flushed();
        const auto done = log.withEvent(QStringLiteral("login_item.default"));
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].fields->value(QStringLiteral("outcome")), QString::fromUtf8(c.logged));
    }
}

TEST_F(LoginItemDefault, AFailedRegistrationIsTriedAgainNextTime)
{
    CapturedLog log;
    registrationFails = true;
    EXPECT_EQ(apply(QStringLiteral("/usr/bin/quorvanta")), Outcome::failed);
    // The flag may be stored only after a registration that did not throw, or the retry below
    // would end as alreadyApplied.
    EXPECT_FALSE(applied());
    log.flushed();
    const auto failed = log.withEvent(QStringLiteral("login_item.failed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    EXPECT_EQ(failed[0].fields->value(QStringLiteral("default")), QStringLiteral("true"));

    registrationFails = false;
    EXPECT_EQ(apply(QStringLiteral("/usr/bin/quorvanta")), Outcome::enabled);
    EXPECT_EQ(registrations, 2);
    EXPECT_TRUE(applied());
}

// No case expects notRegistered, which the next test gets from status() on a path without a file.
TEST(LoginItemAutostart, ReadsTheDesktopsSwitchFromTheFile)
{
    struct Case {
        const char *entry;
        Status expected;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=quorvanta\n", Status::enabled},
        {"[Desktop Entry]\nExec=quorvanta\nHidden=true\n", Status::requiresApproval},
        {"[Desktop Entry]\nExec=quorvanta\nX-GNOME-Autostart-enabled=false\n", Status::requiresApproval},
        {"[Desktop Entry]\nExec=quorvanta\nX-GNOME-Autostart-enabled=true\nHidden=false\n", Status::enabled},
        // Only the main group counts.
        {"[Desktop Entry]\nExec=quorvanta\n[Desktop Action x]\nHidden=true\n", Status::enabled},
        {"[Desktop Entry]\r\nExec=quorvanta\r\nHidden = true\r\n", Status::requiresApproval},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoginItem::statusOf(c.entry), c.expected) << c.entry;
}

TEST(LoginItemAutostart, RegistersAndUnregistersThroughTheFile)
{
    TempDir dir;
    const LoginItem item(dir.filePath(QStringLiteral("config/autostart/com.tarvel.quorvanta.desktop")),
                         QStringLiteral("/home/ana/My Apps/Quorvanta/bin/quorvanta"));
    // The config/autostart folders are not there yet either, so setEnabled(true) has to create
    // them along with the file.
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.setEnabled(true);
    EXPECT_EQ(item.status(), Status::enabled);
    // The desktop's startup settings switch it off; turning it on again writes it afresh.
    dir.write(QStringLiteral("config/autostart/com.tarvel.quorvanta.desktop"),
              dir.read(QStringLiteral("config/autostart/com.tarvel.quorvanta.desktop")) + "Hidden=true\n");
    // The appended line counts only because the written entry ends with a line break and inside
    // its main group.
    EXPECT_EQ(item.status(), Status::requiresApproval);
    item.setEnabled(true);
    EXPECT_EQ(item.status(), Status::enabled);
    item.setEnabled(false);
    EXPECT_EQ(item.status(), Status::notRegistered);
    // Switching off what is already off finds no file to delete, and that must not be an error.
    EXPECT_NO_THROW(item.setEnabled(false));
}

TEST(LoginItemAutostart, TheFileIsAValidDesktopEntry)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("com.tarvel.quorvanta.desktop"));
    // Space, dollar and percent each have a meaning of their own in an Exec line, so this path
    // checks the quoting and escaping.
    LoginItem(file, QStringLiteral("/home/ana/My $Apps/100%/bin/quorvanta")).registerItem();
    QProcess process;
    process.start(validator, {file});
    ASSERT_TRUE(process.waitForFinished(30000));
    // Both streams are joined, so the search for "error" does not depend on which one the
    // validator writes to.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("error"))) << output.toStdString();
}

} // namespace
