// The real executable ended at several points of a switch from one Google
// account to another, by SIGKILL and by SIGTERM, with an index of 20,000
// documents of the first account: after each, the next start holds nothing
// of the first account in the model, in the files or in the index.
//
// Each round runs in a home of its own: the first account signs in through
// the browser, types a note, and its index is filled; then the second account
// signs in, and the app is ended when its log reaches the round's point.

#include "E2EWorld.h"

#include "Auth/GoogleAuth.h"
#include "Services/Search/SearchIndex.h"

#include "testkit/AwaitTask.h"
#include "testkit/FilesHolding.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

const QString second = QStringLiteral("lee@elsewhere.test");
// Texts only the first account ever had: its meeting, its typed words, its index.
const QString firstTitle = QStringLiteral("Zanzibar acquisition review");
const QString typed = QStringLiteral("Ask Quillon about the escrow");
const QString indexed = QStringLiteral("Marmalade clause");
constexpr int indexSize = 20000;

bool hasTool(const QString &name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// The fake Google sign-in hands out the account `email` from now on.
void signInAs(E2EWorld &world, const QString &email)
{
    const QString idToken = FakeOAuthServer::jwt({{QStringLiteral("email"), email}, {QStringLiteral("exp"), qint64(4102444800)}});
    world.oauth.http.on(QStringLiteral("POST"), QStringLiteral("/token"),
                        FakeHttpServer::Response::json(FakeOAuthServer::tokenAnswer(
                            QStringLiteral("access-") + email, QStringLiteral("refresh-") + email, 3599,
                            GoogleAuth::scopes().join(u' '), idToken)));
    world.oauth.http.on(QStringLiteral("GET"), QStringLiteral("/v1/userinfo"),
                        FakeHttpServer::Response::json(
                            QStringLiteral(R"({"email":"%1","sub":"%1"})").arg(email).toUtf8()));
}

// An index of the first account's documents, made once and copied into each round's home.
QString templateIndex()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("search.sqlite"));
        SearchIndex index(file);
        const QDateTime at = QDateTime::currentDateTimeUtc().addDays(-2);
        for (int start = 0; start < indexSize; start += 2000) {
            QList<SearchIndex::Doc> docs;
            for (int i = start; i < start + 2000; ++i)
                docs += SearchIndex::Doc{QStringLiteral("m:old%1").arg(i), SearchIndex::Kind::meeting,
                                         QStringLiteral("old%1").arg(i), QStringLiteral("Board review %1").arg(i),
                                         QStringLiteral("The %1 of deal %2").arg(indexed).arg(i), {}, at.addSecs(-i)};
            await(index.upsert(docs));
        }
        index.close();
        return file;
    }();
    return path;
}

// How many lines of the app's log name the event.
int logged(const E2EWorld &world, const QString &event)
{
    QFile file(world.logPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count((QStringLiteral(" ") + event).toUtf8()));
}

struct Point {
    const char *name;
    QString event;
    int occurrence;
    std::chrono::milliseconds after;
};

void PrintTo(const Point &point, std::ostream *out) { *out << point.name; }

class AccountSwitchKill : public ::testing::TestWithParam<std::tuple<Point, int>> {
protected:
    void SetUp() override
    {
        for (const char *tool : {"chromium", "gnome-keyring-daemon"})
            if (!hasTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (bash scripts/install-deps installs it)";
        if (!qEnvironmentVariableIsSet("QV_DESKTOP_TEST"))
            GTEST_SKIP() << "runs on the test desktop (ctest -R e2e_switch_kill)";
    }
    void TearDown() override
    {
        if (HasFailure() && world)
            std::fprintf(stderr, "\n=== app log (tail):\n%s\n", qPrintable(world->logTail(60)));
        if (world && world->isRunning())
            world->terminate();
        world.reset();
    }

    QJsonObject state() const { return world->probeJSON(QStringLiteral("state")); }
    bool probeAnswers() const { return world->isRunning() && state().contains(QStringLiteral("started")); }
    QString dump() const { return QString::fromUtf8(QJsonDocument(state()).toJson()); }

    std::unique_ptr<E2EWorld> world;
};

} // namespace

TEST_P(AccountSwitchKill, TheNextStartHoldsNothingOfTheFirstAccount)
{
    const auto &[point, signal] = GetParam();
    world = std::make_unique<E2EWorld>(QStringLiteral(QV_E2E_APP), QStringLiteral(QV_E2E_BROWSER));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    world->setEvents(QJsonArray{E2EWorld::event(QStringLiteral("zanzibar"), firstTitle, now.addSecs(3600), 30)});
    ASSERT_TRUE(QDir().mkpath(world->supportDirectory()));
    ASSERT_TRUE(QFile::copy(templateIndex(), QDir(world->supportDirectory()).filePath(QStringLiteral("search.sqlite"))));

    // The first account: signed in through the browser, its meeting shown, a
    // note typed. The keyring outlives the rounds: a credential an earlier
    // round left is signed out first.
    signInAs(*world, E2EWorld::email);
    world->start();
    ASSERT_TRUE(E2EWorld::waitFor([&] { return probeAnswers(); }, 30s)) << "the app never answered";
    if (E2EWorld::waitFor([&] { return state().value(QStringLiteral("signedIn")).toBool(); }, 3s)) {
        world->probe(QStringLiteral("signOutGoogle"));
        ASSERT_TRUE(E2EWorld::waitFor(
            [&] {
                return logged(*world, QStringLiteral("google.credentials_cleared")) > 0
                    && filesHolding({world->home() + QStringLiteral("/.config")}, {QStringLiteral("wipePending")}).isEmpty();
            },
            30s));
        ASSERT_EQ(world->terminate(), 0);
        // The sign-out took the index with it: the first account's comes back.
        const QString index = QDir(world->supportDirectory()).filePath(QStringLiteral("search.sqlite"));
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(index + QString::fromLatin1(suffix));
        ASSERT_TRUE(QFile::copy(templateIndex(), index));
        world->start();
        ASSERT_TRUE(E2EWorld::waitFor([&] { return probeAnswers(); }, 30s)) << "the app never answered";
    }
    world->probe(QStringLiteral("signInWithGoogle"));
    ASSERT_TRUE(E2EWorld::waitFor(
        [&] {
            const QJsonObject s = state();
            return s.value(QStringLiteral("email")).toString() == E2EWorld::email
                && s.value(QStringLiteral("meetings")).toArray().size() == 1;
        },
        60s))
        << dump().toStdString();
    const QString meetingID = state().value(QStringLiteral("meetings")).toArray().at(0).toObject().value(QStringLiteral("id")).toString();
    ASSERT_TRUE(world->probe(QStringLiteral("saveNote"), {meetingID, typed}).toBool());
    world->probe(QStringLiteral("search"), {indexed});
    ASSERT_TRUE(E2EWorld::waitFor([&] { return !state().value(QStringLiteral("searchHits")).toArray().isEmpty(); }, 10s))
        << "the first account's index is not searchable: " << dump().toStdString();
    world->probe(QStringLiteral("search"), {QString()});

    // The second account signs in; the app ends at the round's point.
    signInAs(*world, second);
    world->setEvents(QJsonArray{E2EWorld::event(QStringLiteral("sync"), QStringLiteral("Weekly sync"), now.addSecs(5400), 30)});
    const int before = logged(*world, point.event);
    world->probe(QStringLiteral("signInWithGoogle"));
    ASSERT_TRUE(E2EWorld::waitFor([&] { return logged(*world, point.event) >= before + point.occurrence; }, 60s))
        << "the log never reached " << point.event.toStdString();
    if (point.after.count() > 0)
        QThread::msleep(static_cast<unsigned long>(point.after.count()));
    ::kill(static_cast<pid_t>(world->pid()), signal);
    ASSERT_TRUE(E2EWorld::waitFor([&] { return !world->isRunning(); }, 20s));

    // The next start: the second account, and nothing of the first.
    world->start();
    ASSERT_TRUE(E2EWorld::waitFor([&] { return probeAnswers(); }, 30s)) << "the app never answered after the restart";
    ASSERT_TRUE(E2EWorld::waitFor(
        [&] {
            const QJsonObject s = state();
            return s.value(QStringLiteral("email")).toString() == second && !s.value(QStringLiteral("lastRefresh")).toString().isEmpty();
        },
        60s))
        << dump().toStdString();
    const QJsonObject shown = state();
    EXPECT_FALSE(dump().contains(firstTitle)) << dump().toStdString();
    EXPECT_FALSE(dump().contains(QStringLiteral("Quillon"))) << dump().toStdString();
    EXPECT_TRUE(shown.value(QStringLiteral("noteEdits")).toObject().isEmpty());
    for (const QString &text : {indexed, firstTitle, QStringLiteral("Quillon")}) {
        world->probe(QStringLiteral("search"), {text});
        QThread::msleep(400);
        EXPECT_TRUE(E2EWorld::waitFor([&] { return state().value(QStringLiteral("searchHits")).toArray().isEmpty(); }, 2s))
            << text.toStdString() << ": " << dump().toStdString();
    }
    world->probe(QStringLiteral("search"), {QString()});
    EXPECT_EQ(world->terminate(), 0);

    // The files: the support folder and the settings hold none of its texts.
    const QStringList folders{world->supportDirectory(), world->home() + QStringLiteral("/.config")};
    EXPECT_EQ(filesHolding(folders, {firstTitle, QStringLiteral("Quillon"), indexed}), QStringList());
    SearchIndex index(QDir(world->supportDirectory()).filePath(QStringLiteral("search.sqlite")));
    EXPECT_TRUE(await(index.search(indexed, 5, QDateTime::currentDateTimeUtc())).isEmpty());
    EXPECT_TRUE(await(index.search(QStringLiteral("Zanzibar"), 5, QDateTime::currentDateTimeUtc())).isEmpty());
    index.close();
}

INSTANTIATE_TEST_SUITE_P(
    Points, AccountSwitchKill,
    ::testing::Combine(::testing::Values(Point{"credential stored", QStringLiteral("google.signed_in"), 1, 0ms},
                                         Point{"switch noticed", QStringLiteral("google.account_changed"), 1, 0ms},
                                         Point{"wipe under way", QStringLiteral("google.account_changed"), 1, 30ms},
                                         Point{"wipe ending", QStringLiteral("account.data_cleared"), 1, 0ms}),
                       ::testing::Values(SIGKILL, SIGTERM)),
    [](const ::testing::TestParamInfo<std::tuple<Point, int>> &info) {
        QString name = QString::fromLatin1(std::get<0>(info.param).name).replace(u' ', u'_');
        name += std::get<1>(info.param) == SIGKILL ? QStringLiteral("_SIGKILL") : QStringLiteral("_SIGTERM");
        return name.toStdString();
    });
