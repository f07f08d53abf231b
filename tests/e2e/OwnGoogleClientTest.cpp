// A Google client of the user's own, set up as the README tells, in a build
// that has none: the connect screen says where the client id goes; with the
// id in the settings file and the client secret in the keyring (each set by
// the README's one command while the app is not running) it offers "Sign in
// with Google", and the sign-in goes to the consent page with that client and
// trades the code with its secret. Runs the real executable on a desktop of
// its own with a real keyring (run-e2e.sh); screenshots in
// build/screenshots/e2e-own-client-*.png.

#include "E2EWorld.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

const QString clientID = QStringLiteral("1234-own.apps.googleusercontent.com");
const QString clientSecret = QStringLiteral("GOCSPX-own-secret");

// The README's commands, run with the app's home as the user's.
const QString setClientID =
    QStringLiteral("printf '[General]\\noauth.google.clientID=\"%s\"\\n' '%1' >> \"${XDG_CONFIG_HOME:-$HOME/.config}/com.tarvel.quorvanta.conf\"")
        .arg(clientID);
const QString storeSecret = QStringLiteral(
    "secret-tool store --label='Quorvanta Google client secret' xdg:schema com.tarvel.quorvanta.Credential "
    "service com.tarvel.quorvanta.credentials account google.clientSecret");

QString run(const QString &program, const QStringList &arguments, const QString &home = {}, const QByteArray &input = {})
{
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        process.setProcessEnvironment(env);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAll()).trimmed();
}

void shoot(const char *name)
{
    const QString dir = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR") ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                                                        : QStringLiteral(QV_E2E_SCRATCH_DIR "/screenshots");
    QDir().mkpath(dir);
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                   QStringLiteral("%1/e2e-own-client-%2.png").arg(dir, QLatin1String(name))});
}

QJsonObject widget(const E2EWorld &world, const QString &name) { return world.probeJSON(QStringLiteral("widget"), {name}); }

bool shown(const E2EWorld &world, const QString &name)
{
    return widget(world, name).value(QStringLiteral("visible")).toBool();
}

// Starts the app and opens its popup from the tray item, the pointer resting on the panel's tray area.
void startWithPopup(E2EWorld &world)
{
    world.start();
    ASSERT_TRUE(E2EWorld::waitFor([&] { return world.itemRegistered(); }, 20s)) << world.logTail().toStdString();
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1120"), QStringLiteral("12")});
    world.activateItem();
    ASSERT_TRUE(E2EWorld::waitFor([&] { return world.probe(QStringLiteral("popupShown")).toBool(); }, 10s));
    E2EWorld::waitFor([&] { return widget(world, QStringLiteral("popupHost")).value(QStringLiteral("exposed")).toBool(); }, 5s);
}

} // namespace

TEST(OwnGoogleClient, SetAtRunTimeTheConnectScreenSignsInWithIt)
{
    for (const char *tool : {"import", "xdotool", "chromium", "secret-tool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (bash scripts/install-deps installs it)";
    E2EWorld world(QStringLiteral(QV_E2E_APP), QStringLiteral(QV_E2E_BROWSER));
    world.builtClientID.reset();

    // No client id anywhere: the warning, and where to set one.
    ASSERT_NO_FATAL_FAILURE(startWithPopup(world));
    const QString warning = QStringLiteral("connectGoogle/Google sign-in isn't set up in this build.");
    ASSERT_TRUE(E2EWorld::waitFor([&] { return shown(world, warning); }, 10s))
        << QJsonDocument(widget(world, QStringLiteral("connectGoogle"))).toJson().toStdString();
    const QString setup = widget(world, QStringLiteral("connectGoogle/googleSetupHint")).value(QStringLiteral("text")).toString();
    shoot("1-not-set-up");
    EXPECT_FALSE(shown(world, QStringLiteral("connectGoogle/Sign in with Google")));
    EXPECT_TRUE(setup.contains(QStringLiteral("oauth.google.clientID in ~/.config/com.tarvel.quorvanta.conf"))) << setup.toStdString();
    EXPECT_EQ(world.terminate(), 0);

    // The README's two commands, the app not running.
    run(QStringLiteral("sh"), {QStringLiteral("-c"), setClientID}, world.home());
    const QString stored = run(QStringLiteral("sh"), {QStringLiteral("-c"), storeSecret}, world.home(), clientSecret.toUtf8());
    EXPECT_TRUE(stored.isEmpty()) << "secret-tool: " << stored.toStdString();

    ASSERT_NO_FATAL_FAILURE(startWithPopup(world));
    const QString signIn = QStringLiteral("connectGoogle/Sign in with Google");
    ASSERT_TRUE(E2EWorld::waitFor([&] { return shown(world, signIn); }, 10s)) << "the connect screen offers no sign-in";
    EXPECT_FALSE(shown(world, warning));
    shoot("2-set-up");
    ASSERT_TRUE(world.probe(QStringLiteral("click"), {signIn}).toBool());

    ASSERT_TRUE(E2EWorld::waitFor([&] { return !world.oauth.consentRequests().isEmpty(); }, 30s))
        << "the consent page was never loaded; opened: " << world.browserOpened().join(u' ').toStdString();
    EXPECT_EQ(world.oauth.consentRequests().first().queryItemValue(QStringLiteral("client_id")), clientID);
    ASSERT_TRUE(E2EWorld::waitFor(
        [&] { return world.probeJSON(QStringLiteral("state")).value(QStringLiteral("signedIn")).toBool(); }, 30s))
        << world.logTail().toStdString();
    const auto tokens = world.oauth.http.requests(QStringLiteral("/token"));
    ASSERT_FALSE(tokens.isEmpty());
    EXPECT_EQ(tokens.first().params.value(QStringLiteral("client_id")), clientID);
    EXPECT_EQ(tokens.first().params.value(QStringLiteral("client_secret")), clientSecret);
    EXPECT_EQ(world.terminate(), 0);
}
