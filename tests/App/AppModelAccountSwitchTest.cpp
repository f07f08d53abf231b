#include "AppModelFixture.h"

#include "App/StoredBriefs.h"
#include "Diagnostics/ErrorReporting.h"
#include "Diagnostics/ReportSpool.h"
#include "Models/ScheduleStore.h"
#include "Support/DayKey.h"
#include "Support/Log.h"

#include "testkit/FilesHolding.h"
#include "testkit/SmallFileSystem.h"

#include <QDirIterator>
#include <QFile>

using namespace AppTest;

namespace {

const QString second = QStringLiteral("lee@elsewhere.test");

class AccountSwitch : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        makeNote = [](Meeting meeting, std::optional<QString>, Async::Context) -> QCoro::Task<PrepNote> {
            return note(std::move(meeting));
        };
        // A directory the refresh reads (and writes to people.json) for the signed-in account.
        directory = std::make_unique<PeopleDirectory>(
            dir.filePath("people.json"), []() -> QCoro::Task<bool> { co_return true; },
            [this](Async::CancelToken) { return directorySnapshot(clock->now()); },
            [this] { return model ? model->googleEmail() : std::nullopt; }, clock);
    }

    static QCoro::Task<PeopleDirectory::Snapshot> directorySnapshot(QDateTime now)
    {
        PeopleDirectory::Snapshot snapshot;
        snapshot.loadedAt = now;
        PeopleDirectory::Person kim;
        kim.name = QStringLiteral("Kim Board");
        snapshot.people.emplace(QStringLiteral("kim@partner.test"), kim);
        co_return snapshot;
    }

    static QCoro::Task<PrepNote> note(Meeting meeting)
    {
        PrepNote out;
        out.meetingID = meeting.id;
        out.version = PrepNoteService::noteVersion(meeting);
        out.text = QStringLiteral("Board numbers for ") + meeting.title;
        out.generatedAt = QDateTime::currentDateTimeUtc();
        co_return out;
    }

    void signIn(const QString &email)
    {
        account->nextCredential = FakeGoogleAccount::credential(email);
        model->signInWithGoogle();
        ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
        settle();
        AppModel::waitForFileWrites();
    }

    // What the first account leaves behind: a prep note, the directory file,
    // the daily brief's request text and a search document of its own.
    void createFirstAccountData()
    {
        ASSERT_EQ(model->meetings().size(), 1u);
        const Meeting board = model->meetings()[0];
        const PrepNote made = await(prepNotes->note(board, false, std::nullopt));
        EXPECT_EQ(made.meetingID, board.id);
        ASSERT_TRUE(spinUntil([this] { return QFile::exists(file("prepnotes.json")); }));
        ASSERT_TRUE(spinUntil([this] { return QFile::exists(file("people.json")); }));
        QFile out(file("last-brief-input.txt"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("{}");
        await(searchIndex->upsert({SearchIndex::Doc{"note:board", SearchIndex::Kind::note, board.id, "Board review",
                                                    "numbers", "", kst(3, 2, 11)}}));
        boardID = board.id;
    }

    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    bool indexed() { return !await(searchIndex->search("numbers", 10, clock->now())).isEmpty(); }
    std::optional<QString> scheduleAccount() const
    {
        const auto stored = ScheduleStore::load(schedulePath());
        return stored ? std::optional<QString>(stored->account) : std::nullopt;
    }

    // The account stamp of people.json, when there is one.
    std::optional<QString> directoryAccount() const
    {
        QFile in(file("people.json"));
        if (!in.open(QIODevice::ReadOnly))
            return std::nullopt;
        return PeopleDirectory::Snapshot::fromJSON(JSONReader::parse(in.readAll())).account;
    }

    QString boardID;
};

TEST_F(AccountSwitch, AnotherAccountFindsNothingOfTheFirstAndTheSameOneInOtherLettersKeepsAll)
{
    google.setEvents("primary", QJsonArray{event("board", kst(3, 2, 11))});
    make();
    signIn(me);
    createFirstAccountData();
    ASSERT_EQ(scheduleAccount(), ScheduleSnapshot::accountReference(me));
    ASSERT_EQ(directoryAccount(), Log::ref(me));

    signIn(me.toUpper());
    EXPECT_EQ(model->googleEmail(), me.toUpper());
    EXPECT_EQ(alerts->resets, 0);
    for (const char *name : {"prepnotes.json", "people.json", "last-brief-input.txt", "schedule.json"})
        EXPECT_TRUE(QFile::exists(file(name))) << name;
    EXPECT_TRUE(prepNotes->anyCached(boardID).has_value());
    EXPECT_TRUE(indexed());
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(me));

    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
    signIn(second);
    EXPECT_EQ(alerts->resets, 1);
    for (const char *name : {"prepnotes.json", "last-brief-input.txt"})
        EXPECT_FALSE(QFile::exists(file(name))) << name;
    EXPECT_NE(scheduleAccount(), ScheduleSnapshot::accountReference(me));
    EXPECT_NE(directoryAccount(), Log::ref(me));
    EXPECT_FALSE(prepNotes->anyCached(boardID).has_value());
    EXPECT_FALSE(indexed());
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(second));
    EXPECT_EQ(model->googleEmail(), second);
    EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    log.flushed();
    EXPECT_EQ(log.withEvent("google.account_changed").size(), 1u);
    EXPECT_EQ(log.withEvent("account.data_cleared").size(), 1u);
}

// A daily brief whose summary names the account it was made for.
QCoro::Task<MorningBriefService::Generated> briefFor(QString account, QDateTime day)
{
    MorningBriefService::Generated out;
    out.brief.day = DayKey::of(day, seoul());
    out.brief.summary = QStringLiteral("Day of ") + account;
    out.brief.generatedAt = day;
    co_return out;
}

// A daily brief with the given summary.
QCoro::Task<MorningBriefService::Generated> briefNamed(QString summary, QDateTime day)
{
    MorningBriefService::Generated out;
    out.brief.day = DayKey::of(day, seoul());
    out.brief.summary = summary;
    out.brief.generatedAt = day;
    co_return out;
}

TEST_F(AccountSwitch, TheUsersEditsAndBriefsOfOneAccountNeverReachAnother)
{
    google.setEvents("primary", QJsonArray{event("board", kst(3, 2, 11))});
    auto d = deps();
    d.briefBuilder = [this](QDateTime day, std::vector<Meeting>, MorningBriefService::PrepTexts, Async::Context) {
        return briefFor(model->googleEmail().value_or(QString()), day);
    };
    model = std::make_unique<AppModel>(std::move(d));
    const QString today = QStringLiteral("2026-03-02");

    // The first account: an edited note, today's brief (made by the refresh's
    // closing tick), seen and expanded.
    signIn(me);
    ASSERT_EQ(model->meetings().size(), 1u);
    const Meeting board = model->meetings()[0];
    model->saveNote(board, QStringLiteral("Generated text."), QStringLiteral("Generated text.\n\nAsk about the budget."));
    AppModel::waitForFileWrites();
    ASSERT_TRUE(spinUntil([this] { return QFile::exists(file("notes.json")); }));
    ASSERT_TRUE(spinUntil([this] { return model->briefsByDay().contains(QStringLiteral("2026-03-02")); }));
    EXPECT_EQ(model->briefsByDay().value(today).summary, "Day of " + me);
    model->markBriefSeen();
    ASSERT_TRUE(defaults->hasStoredValue(StoredBriefs::key));
    ASSERT_TRUE(defaults->hasStoredValue(StoredBriefs::seenDayKey));

    // The same account in other letters keeps them.
    signIn(me.toUpper());
    EXPECT_EQ(model->noteEdits().keys(), QStringList{board.id});
    EXPECT_TRUE(QFile::exists(file("notes.json")));
    EXPECT_EQ(model->briefsByDay().value(today).summary, "Day of " + me);

    // Another account: the edits and the file are gone, and the brief shown
    // and stored is its own, made afresh and not yet seen.
    signIn(second);
    EXPECT_TRUE(model->noteEdits().isEmpty());
    EXPECT_FALSE(QFile::exists(file("notes.json")));
    EXPECT_TRUE(model->regenerateFailures().isEmpty());
    EXPECT_EQ(model->dayOffset(), 0);
    ASSERT_TRUE(spinUntil([this] { return model->briefsByDay().contains(QStringLiteral("2026-03-02")); }));
    EXPECT_EQ(model->briefsByDay().value(today).summary, "Day of " + second);
    EXPECT_TRUE(model->briefUnseen());
    EXPECT_FALSE(defaults->hasStoredValue(StoredBriefs::seenDayKey));
    const auto stored = StoredBriefs::decode(defaults->value(StoredBriefs::key)->toByteArray());
    for (const auto &brief : stored)
        EXPECT_FALSE(brief.summary.value_or(QString()).contains(me, Qt::CaseInsensitive));
}

TEST_F(AccountSwitch, NoFileKeepsAnyTextOfTheFirstAccountAfterASwitch)
{
    // Texts only the first account ever had: its meeting's title and join
    // password, its prep note, the user's edit, its brief, its search document,
    // its reports and the damaged files moved aside while it was signed in.
    const QString title = QStringLiteral("Zanzibar acquisition review");
    const QString password = QStringLiteral("PIN 7731-4490");
    const QString edit = QStringLiteral("Ask Quillon about the escrow");
    const QString briefText = QStringLiteral("Marmalade day summary");
    const QString report = QStringLiteral("report about Orrery tags");
    const QString feedback = QStringLiteral("feedback words Vellichor");
    const QString damaged = QStringLiteral("damaged copy Thimbleweed");
    const QStringList texts{title, password, edit, briefText, report, feedback, damaged};

    google.setEvents("primary", QJsonArray{event("board", kst(3, 2, 11), 30,
                                                 {{"summary", title}, {"description", "Join with " + password}})});
    auto d = deps();
    d.briefBuilder = [this, briefText](QDateTime day, std::vector<Meeting>, MorningBriefService::PrepTexts, Async::Context) {
        return model->googleEmail() == me ? briefNamed(briefText, day) : briefNamed(QStringLiteral("Other day"), day);
    };
    model = std::make_unique<AppModel>(std::move(d));

    // Sign in, refresh, prep, edit, search, brief.
    signIn(me);
    ASSERT_EQ(model->meetings().size(), 1u);
    const Meeting board = model->meetings()[0];
    const PrepNote made = await(prepNotes->note(board, false, std::nullopt));
    model->indexPrepNote(made, board);
    model->saveNote(board, made.text, made.text + QStringLiteral("\n\n") + edit);
    AppModel::waitForFileWrites();
    ASSERT_TRUE(spinUntil([this] { return QFile::exists(file("notes.json")); }));
    model->updateSearch(QStringLiteral("Zanzibar"));
    drainEvents();
    clock->advance(AppModel::searchDebounce);
    ASSERT_TRUE(spinUntil([this] { return !model->searchHits().isEmpty(); }));
    ASSERT_TRUE(spinUntil([this] { return model->briefsByDay().contains(QStringLiteral("2026-03-02")); }));
    AppModel::waitForFileWrites();
    defaults->sync();

    // Reports, feedback and damaged files of the first account.
    ReportSpool spool(file("reports"));
    ASSERT_FALSE(spool.write("{\"message\":\"" + report.toUtf8() + "\"}").isEmpty());
    ASSERT_FALSE(spool.write("{\"type\":\"feedback\",\"message\":\"" + feedback.toUtf8() + "\"}").isEmpty());
    dir.write(QStringLiteral("notes.corrupt-1767225600.json"), damaged.toUtf8());
    dir.write(QStringLiteral("prepnotes.corrupt-1767225600.json"), damaged.toUtf8());
    dir.write(QStringLiteral("search.corrupt-1767225600.sqlite"), damaged.toUtf8());

    QStringList folders{dir.path()};
    for (const char *name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        if (const QString folder = qEnvironmentVariable(name); !folder.isEmpty())
            folders.push_back(folder);
    // The scan sees what is there.
    const QStringList before = filesHolding(folders, texts);
    for (const QString &text : texts)
        EXPECT_TRUE(before.filter(text).size() > 0) << text.toStdString();

    // Another account, while the index stays open.
    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
    signIn(second);
    ASSERT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));
    AppModel::waitForFileWrites();
    drainEvents();
    defaults->sync();
    EXPECT_EQ(filesHolding(folders, texts), QStringList());
}

// On a full disk no row of the index can be deleted; the switch must still
// leave nothing of the first account to find, now or after a restart.
TEST_F(AccountSwitch, OnAFullDiskASwitchLeavesNothingOfTheFirstAccountToFindNowOrAfterARestart)
{
    QV_ON_SMALL_FILE_SYSTEM(24 * 1024 * 1024);
    google.setEvents("primary", QJsonArray{event("board", kst(3, 2, 11))});
    make();
    signIn(me);
    createFirstAccountData();
    QList<SearchIndex::Doc> docs;
    for (int i = 0; i < 3000; ++i)
        docs += SearchIndex::Doc{QStringLiteral("m:z%1").arg(i), SearchIndex::Kind::meeting, QStringLiteral("z%1").arg(i),
                                 QStringLiteral("Zanzibar review %1").arg(i), QStringLiteral("PIN 7731-4490"), {},
                                 kst(3, 1, 9)};
    ASSERT_EQ(await(searchIndex->upsert(docs)), 3000);

    // The app is started again on a disk that has filled meanwhile.
    model.reset();
    drainEvents();
    const QString indexPath = searchIndex->path();
    searchIndex->close();
    searchIndex = std::make_shared<SearchIndex>(indexPath, clock);
    const QString filler = SmallFileSystem::fill(dir.path());
    makeSignedIn(me);

    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
    signIn(second);
    EXPECT_EQ(model->googleEmail(), second);
    EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));
    EXPECT_FALSE(indexed());
    EXPECT_TRUE(await(searchIndex->search(QStringLiteral("zanzibar"), 20, clock->now())).isEmpty());
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(second));

    // Restarted with room again: the index holds nothing of the first account.
    model.reset();
    drainEvents();
    searchIndex->close();
    ASSERT_TRUE(QFile::remove(filler));
    searchIndex = std::make_shared<SearchIndex>(indexPath, clock);
    for (const char *text : {"zanzibar", "7731", "numbers", "board review"})
        EXPECT_TRUE(await(searchIndex->search(QString::fromLatin1(text), 20, clock->now())).isEmpty()) << text;
}

// A line added to the settings file by hand while the app runs (a typo, a
// stray byte, a section header cut short) never keeps an account out: the
// file is kept aside and the switch's and the sign-out's writes land.
TEST_F(AccountSwitch, AStrayLineInTheSettingsFileKeepsNoAccountOut)
{
    struct Case {
        const char *name;
        QByteArray line;
    };
    const Case cases[] = {
        {"a word without \"=\"", "calendar.skipDeclined false\n"},
        {"bytes that are not UTF-8", "\xff\xfe\n"},
        {"a section header cut short", "[broken\n"},
    };
    const auto addLine = [this](const QByteArray &line) {
        QFile file(defaults->filePath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(line);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        google.setEvents("primary", QJsonArray{event("board", kst(3, 2, 11))});
        make();
        signIn(me);
        ASSERT_EQ(model->googleEmail(), me);

        addLine(c.line);
        google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
        signIn(second);
        EXPECT_EQ(model->googleEmail(), second);
        EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));
        EXPECT_EQ(model->errorMessage(), std::nullopt);
        EXPECT_EQ(UserDefaults(defaults->filePath()).string(AppModel::accountLastRefKey), Log::ref(second));
        EXPECT_TRUE(defaults->takeDamageNotice().has_value()) << "the file was kept aside";

        addLine(c.line);
        model->signOutGoogle();
        ASSERT_TRUE(spinUntil([&] { return !model->isInAccountTransition(); }));
        settle();
        EXPECT_FALSE(model->isGoogleSignedIn());
        EXPECT_EQ(model->errorMessage(), std::nullopt);
        EXPECT_FALSE(UserDefaults(defaults->filePath()).hasStoredValue(AppModel::accountLastRefKey));
        log.flushed();
        EXPECT_EQ(log.withEvent("account.ref_write_failed").size(), 0u);
        EXPECT_EQ(log.withEvent("account.wipe_incomplete").size(), 0u);
        model.reset();
        drainEvents();
    }
}

// Only the settings write fails (the disk is full for a moment after the
// wipe): the wipe stays pending, and the next try writes the settings and
// lets the new account in.
TEST_F(AccountSwitch, ASettingsWriteThatFailedIsTriedAgainOnceThereIsRoom)
{
    QV_ON_SMALL_FILE_SYSTEM(24 * 1024 * 1024);
    google.setEvents("primary", QJsonArray{event("board", kst(3, 2, 11))});
    make();
    signIn(me);
    ASSERT_EQ(model->googleEmail(), me);

    // The disk fills in the middle of the wipe, once everything it removes is gone.
    QString filler;
    alerts->onReset = [&] {
        if (filler.isEmpty())
            filler = SmallFileSystem::fill(dir.path());
    };
    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
    signIn(second);
    ASSERT_FALSE(filler.isEmpty());
    EXPECT_FALSE(model->isGoogleSignedIn());
    ASSERT_TRUE(model->errorMessage().has_value());
    log.flushed();
    ASSERT_EQ(log.withEvent("account.ref_write_failed").size(), 1u);

    // Still full at the next try: still out.
    clock->advance(std::chrono::seconds(AppModel::wipeRetrySeconds));
    model->tick();
    ASSERT_TRUE(spinUntil([&] { return !model->isInAccountTransition(); }));
    settle();
    EXPECT_FALSE(model->isGoogleSignedIn());

    // Room again: within a minute the settings are written and the account is in.
    ASSERT_TRUE(QFile::remove(filler));
    clock->advance(std::chrono::seconds(AppModel::wipeRetrySeconds));
    model->tick();
    ASSERT_TRUE(spinUntil([&] { return model->googleEmail() == second; }));
    settle();
    EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    const UserDefaults onDisk(defaults->filePath());
    EXPECT_EQ(onDisk.string(AppModel::accountLastRefKey), Log::ref(second));
    EXPECT_FALSE(onDisk.hasStoredValue(AppModel::accountWipePendingKey));
}

// The process ended during a switch or a sign-out: the next start finishes
// the wipe before anything of the first account is read, indexed or shown.
TEST_F(AccountSwitch, AStartAfterTheProcessEndedMidSwitchFinishesTheWipeFirst)
{
    struct Case {
        const char *name;
        QString credential;
        const char *pending; // the wipe recorded as pending, if any
        bool signedInAfter;
    };
    const Case cases[] = {
        {"the new credential was stored, the wipe not begun", second, nullptr, true},
        {"the switch's wipe was under way", second, "switch", true},
        {"the sign-out's wipe was under way", me, "signOut", false},
    };
    const QString words = QStringLiteral("Ask Quillon about the escrow");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first account's data, as a run that ended left it.
        google.setEvents("primary", QJsonArray{event("board", kst(3, 2, 11))});
        make();
        signIn(me);
        createFirstAccountData();
        const Meeting board = model->meetings()[0];
        model->saveNote(board, QStringLiteral("Board numbers."), QStringLiteral("Board numbers. ") + words);
        AppModel::waitForFileWrites();
        ASSERT_TRUE(defaults->sync());
        model.reset();
        drainEvents();
        if (c.pending)
            defaults->set(AppModel::accountWipePendingKey, QString::fromLatin1(c.pending));
        account->signedIn = true;
        account->address = c.credential;
        const int signOuts = account->signOuts;

        // The next start: whatever it publishes holds nothing of the first account.
        google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
        make();
        bool shownFirst = false;
        QObject::connect(model.get(), &AppModel::noteEditsChanged, [&] { shownFirst |= !model->noteEdits().isEmpty(); });
        QObject::connect(model.get(), &AppModel::meetingsChanged, [&] {
            for (const Meeting &m : model->meetings())
                shownFirst |= m.id == board.id;
        });
        QObject::connect(model.get(), &AppModel::googleEmailChanged, [&] { shownFirst |= model->googleEmail() == me; });
        model->start();
        ASSERT_TRUE(spinUntil([&] {
            return !model->isInAccountTransition()
                && (c.signedInAfter ? model->lastRefresh().has_value() : !defaults->hasStoredValue(AppModel::accountWipePendingKey));
        }));
        settle();
        AppModel::waitForFileWrites();

        EXPECT_FALSE(shownFirst);
        EXPECT_TRUE(model->noteEdits().isEmpty());
        EXPECT_FALSE(indexed());
        EXPECT_TRUE(await(searchIndex->search(words, 20, clock->now())).isEmpty());
        for (const char *name : {"prepnotes.json", "notes.json", "notes.pending.json", "last-brief-input.txt"})
            EXPECT_FALSE(QFile::exists(file(name))) << name;
        EXPECT_NE(scheduleAccount(), ScheduleSnapshot::accountReference(me));
        EXPECT_NE(directoryAccount(), Log::ref(me));
        EXPECT_FALSE(defaults->hasStoredValue(AppModel::accountWipePendingKey));
        if (c.signedInAfter) {
            EXPECT_EQ(model->googleEmail(), second);
            EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));
            EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(second));
        } else {
            EXPECT_FALSE(model->isGoogleSignedIn());
            EXPECT_EQ(account->signOuts, signOuts + 1);
            EXPECT_FALSE(defaults->hasStoredValue(AppModel::accountLastRefKey));
        }
        model.reset();
        drainEvents();
    }
}

// Something of the first account cannot be removed: the new account is not
// shown (nothing of either is), the user is told, and the wipe is tried
// again until it is done.
TEST_F(AccountSwitch, AWipeThatCannotFinishKeepsTheNewAccountOutUntilItIsDone)
{
    for (const char *blocked : {"search.sqlite", "last-brief-input.txt"}) {
        SCOPED_TRACE(blocked);
        google.setEvents("primary", QJsonArray{event("board", kst(3, 2, 11))});
        make();
        signIn(me);
        createFirstAccountData();
        // A folder with a file in it stands where the file was: it cannot be removed.
        const QString path = file(blocked);
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/kept")));

        google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
        signIn(second);
        EXPECT_FALSE(model->isGoogleSignedIn());
        EXPECT_EQ(model->googleEmail(), std::nullopt);
        EXPECT_TRUE(model->meetings().empty());
        EXPECT_TRUE(model->noteEdits().isEmpty());
        ASSERT_TRUE(model->errorMessage().has_value());
        EXPECT_TRUE(model->errorMessage()->contains(QStringLiteral("previous account")));
        EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(me));
        EXPECT_EQ(defaults->string(AppModel::accountWipePendingKey), QStringLiteral("switch"));

        // Tried again a minute later, still blocked: still out.
        clock->advance(std::chrono::seconds(AppModel::wipeRetrySeconds));
        model->tick();
        ASSERT_TRUE(spinUntil([&] { return !model->isInAccountTransition(); }));
        settle();
        EXPECT_FALSE(model->isGoogleSignedIn());

        // Once it can go, the next try lets the new account in.
        ASSERT_TRUE(QDir(path).removeRecursively());
        clock->advance(std::chrono::seconds(AppModel::wipeRetrySeconds));
        model->tick();
        ASSERT_TRUE(spinUntil([&] { return model->googleEmail() == second; }));
        settle();
        EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));
        EXPECT_EQ(model->errorMessage(), std::nullopt);
        EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(second));
        EXPECT_FALSE(defaults->hasStoredValue(AppModel::accountWipePendingKey));
        model.reset();
        drainEvents();
    }
}

} // namespace
