/*
 * Exercises the settings store on real files, then the readers built on it. The first tests
 * damage, link, fill up or loosen the permissions of a settings file and check what UserDefaults
 * keeps, moves aside, logs and reports. The later ones cover defaults, the one-time model reset,
 * trimming and type fallbacks, change signals, service addresses and the choice of map. Most use a
 * store in a temporary folder, and the order of open, change, sync and reopen matters, because it
 * decides which state comes from memory and which from the file.
 */
#include "Support/AppInfo.h"
#include "Support/AppSettings.h"
#include "Support/MapProvider.h"
#include "Support/OAuthConfig.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/TempDir.h"
#include "testkit/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <sys/stat.h>


using QuorvantaTest::CapturedLog;
using QuorvantaTest::TempDir;

namespace {

// Gives each test its own folder and an empty store in it. Tests that need a file in a particular
// state open further stores on paths of their own.
class Settings : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so one test's build configuration does not reach
    // the next.
    void TearDown() override { AppInfo::overrideInfoForTesting(std::nullopt); }

    // A fresh settings file, as on a first launch.
    std::unique_ptr<UserDefaults> freshStore(const QString &name = "settings.conf")
    {
        // The same name gives the same path, so a second call opens the file an earlier store
        // saved. The migration test uses this to stand for a relaunch.
        return std::make_unique<UserDefaults>(dir.filePath(name));
    }

    // Must be declared before the store, whose initialiser takes its path from here. Members are
    // destroyed in reverse, so the folder also outlasts the store.
    TempDir dir;
    std::unique_ptr<UserDefaults> store = freshStore();
};

// Creates the file when there is none, which the damage cases rely on. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t modeOf(const QString &path)
{
    // Zeroed so that a failed lstat() yields mode 0, which matches none of the expected modes.
    // lstat() looks at a link itself and not at its target.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Keeps the permission bits and drops the file type, so the result compares directly with
    // values such as 0600.
    return info.st_mode & 0777;
}

} // namespace

TEST_F(Settings, TheFileIsTheUsersAloneAndNeverWrittenThroughALink)
{
    // Under this mask a plain create would give 0644 for a file and 0755 for a folder, so 0600 and
    // 0700 below must come from the store itself. The mask belongs to the whole process, hence the
    // saved value.
    const mode_t previous = ::umask(022);
    // A new file in a new folder: both owner-only, before and after saves.
    const QString path = dir.filePath(QStringLiteral("new/settings.conf"));
    {
        UserDefaults fresh(path);
        fresh.set(QStringLiteral("brief.note"), QStringLiteral("private words"));
        fresh.sync();
        EXPECT_EQ(modeOf(path), 0600u);
        // Not followed by sync(): the write is left to the store's destruction at the end of the
        // block. The reopened store below must read this text.
        fresh.set(QStringLiteral("brief.note"), QStringLiteral("more private words"));
    }
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("new"))), 0700u);

    // An existing file others may read is narrowed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    {
        UserDefaults reopened(path);
        EXPECT_EQ(reopened.string(QStringLiteral("brief.note")), QStringLiteral("more private words"));
        // Nothing has been saved in this block, so opening the file is enough to narrow it.
        EXPECT_EQ(modeOf(path), 0600u);
    }

    // A link in the file's place is not written through.
    dir.write(QStringLiteral("elsewhere.txt"), "someone else's file\n");
    const QString linked = dir.filePath(QStringLiteral("linked.conf"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.txt")), linked));
    {
        UserDefaults store(linked);
        store.set(QStringLiteral("brief.note"), QStringLiteral("private words"));
        store.sync();
    }
    ::umask(previous);
    EXPECT_EQ(dir.read(QStringLiteral("elsewhere.txt")), QByteArray("someone else's file\n"));
    // The save puts a regular file where the link was, while the file it pointed to keeps its
    // bytes.
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(modeOf(linked), 0600u);
}

// A settings file that cannot be read is moved aside, never written over:
// the log says so, the app hears of it once, and the settings start afresh.
TEST_F(Settings, AnUnreadableFileIsMovedAsideAndTheSettingsStartAfresh)
{
    struct Case {
        const char *name;
        // Called while nothing exists at the path, so each case builds its damage from scratch,
        // before any store opens it.
        std::function<void(const QString &path)> damage;
        // The text expected in the log record's reason field.
        const char *reason;
    };
    const Case cases[] = {
        {"garbage", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // The data begins with a zero byte, so its length is given; otherwise QByteArray
             // would stop there and hold nothing.
             file.write(QByteArray("\x00\xff\xfe not settings \x01\n[[[\n=\n", 26));
         }, "format"},
        // Lines QSettings lets pass when it opens the file and refuses at its
        // first save, keeping that error for the rest of the run.
        {"a word without \"=\"", [](const QString &path) { appendTo(path, "[General]\nbrief.note=mine\ncalendar.skipDeclined false\n"); },
         "format"},
        {"a \"#\" comment", [](const QString &path) { appendTo(path, "# my settings\n[General]\nbrief.note=mine\n"); },
         "format"},
        {"a stray byte on a line of its own", [](const QString &path) { appendTo(path, "[General]\nbrief.note=mine\n\xe9\n"); },
         "format"},
        {"a folder", [](const QString &path) {
             ASSERT_TRUE(QDir().mkpath(path));
             // With a file inside, the folder cannot be removed as an empty one would be; it has
             // to be moved aside with its contents.
             QFile file(QDir(path).filePath(QStringLiteral("inside")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }, "directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const QString path = folder.filePath(QStringLiteral("quorvanta.conf"));
        c.damage(path);
        // Taken only for the failure message, to show what was there before the store opened.
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Must exist before the store, because the damage is found and logged while the store is
        // being constructed.
        CapturedLog log;
        UserDefaults store(path);

        // Lists folders as well as files, since in the folder case the thing moved aside is itself
        // a folder.
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("quorvanta.corrupt-*.conf")},
                                                                 QDir::AllEntries | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1) << before.join(u' ').toStdString();
        // The notice is a bare name without its folder, and taking it uses it up: the second call
        // returns nothing.
        EXPECT_EQ(store.takeDamageNotice(), aside.first());
        EXPECT_EQ(store.takeDamageNotice(), std::nullopt) << "told once";
        log.flushed();
        const auto logged = log.withEvent(QStringLiteral("settings.damaged"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].fields->value(QStringLiteral("reason")), QString::fromLatin1(c.reason));
        EXPECT_EQ(logged[0].fields->value(QStringLiteral("backup")), aside.first());

        // Fresh settings that save.
        EXPECT_TRUE(store.hasStoredValue(QStringLiteral("brief.note")) == false);
        // The damaged path must be usable again at once. This matters most for the folder case,
        // where a regular file has to take the folder's place.
        store.set(QStringLiteral("brief.note"), QStringLiteral("kept"));
        EXPECT_TRUE(store.sync());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(UserDefaults(path).string(QStringLiteral("brief.note")), QStringLiteral("kept"));
        EXPECT_EQ(modeOf(path), 0600u);
    }

    // A readable file is left as it is, and nothing is told.
    {
        // The inner block closes this store before the same file is opened again below.
        UserDefaults first(dir.filePath(QStringLiteral("good.conf")));
        first.set(QStringLiteral("brief.note"), QStringLiteral("mine"));
        first.sync();
    }
    UserDefaults again(dir.filePath(QStringLiteral("good.conf")));
    EXPECT_EQ(again.string(QStringLiteral("brief.note")), QStringLiteral("mine"));
    EXPECT_EQ(again.takeDamageNotice(), std::nullopt);
}

// A file that turns into one QSettings refuses while the app runs (a line
// added by hand, a section header cut short) is kept aside before the next
// save, which writes everything the app holds and says it did.
TEST_F(Settings, AFileThatTurnsUnreadableWhileRunningIsKeptAsideAndTheSaveLands)
{
    struct Case {
        const char *name;
        QByteArray bytes; // what the file holds afterwards
        // True adds the bytes after what the store saved; false replaces the whole content with
        // them.
        bool append;
        bool savedByTheEventLoop; // no sync() call: QSettings' own save after a change
    };
    const Case cases[] = {
        {"a word without \"=\" added", "calendar.skipDeclined false\n", true, false},
        {"a stray byte on a line of its own added", "\xff\xfe\n", true, false},
        {"replaced by a section cut short", "[broken\nother=1\n", false, false},
        {"saved by the event loop", "oops\n", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const QString path = folder.filePath(QStringLiteral("quorvanta.conf"));
        UserDefaults store(path);
        int damaged = 0;
        // Connected after construction, so it counts only damage found while the store is in use.
        QObject::connect(&store, &UserDefaults::damaged, [&] { ++damaged; });
        // These two values are saved before the damage and looked for afterwards. In the replaced
        // case the file then holds only a broken section and other=1, so they can come back only
        // from what the store holds in memory.
        store.set(QStringLiteral("account.lastRef"), QStringLiteral("ref-1"));
        store.set(QStringLiteral("slack.accountLabel"), QStringLiteral("Tarvel · Mina"));
        ASSERT_TRUE(store.sync());

        QByteArray expected = c.bytes;
        if (c.append) {
            // Read before the bytes are appended; afterwards they would be counted twice.
            expected.prepend(folder.read(QStringLiteral("quorvanta.conf")));
            appendTo(path, c.bytes);
        } else {
            folder.write(QStringLiteral("quorvanta.conf"), c.bytes);
        }
        CapturedLog log;
        // Gives the store something to save. The damage is already on disk but not yet noticed,
        // and this save is what runs into it.
        store.set(QStringLiteral("brief.note"), QStringLiteral("after"));
        // Lists the folder anew at each call, because the backup appears only once a save has run.
        const auto aside = [&] {
            return QDir(folder.path()).entryList({QStringLiteral("quorvanta.corrupt-*.conf")}, QDir::Files);
        };
        // Spinning runs the event loop, which is where QSettings does its own delayed save. The
        // other cases force the save with sync() and also check its result.
        if (c.savedByTheEventLoop)
            ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return !aside().isEmpty(); }));
        else
            EXPECT_TRUE(store.sync()) << "the save landed";

        ASSERT_EQ(aside().size(), 1);
        // The backup must match byte for byte: the earlier saved content plus the added bytes, or
        // the replacement alone.
        EXPECT_EQ(folder.read(aside().first()), expected) << "kept as it was";
        EXPECT_EQ(store.takeDamageNotice(), aside().first());
        EXPECT_EQ(damaged, 1);
        log.flushed();
        ASSERT_EQ(log.withEvent(QStringLiteral("settings.damaged")).size(), 1u);
        // The new file holds every key the app had, and later saves land too.
        const UserDefaults reread(path);
        EXPECT_EQ(reread.string(QStringLiteral("account.lastRef")), QStringLiteral("ref-1"));
        EXPECT_EQ(reread.string(QStringLiteral("slack.accountLabel")), QStringLiteral("Tarvel · Mina"));
        EXPECT_EQ(reread.string(QStringLiteral("brief.note")), QStringLiteral("after"));
        EXPECT_EQ(modeOf(path), 0600u);
        // One more save must go through normally. The backup count and the signal count stay at 1,
        // so the earlier damage is not handled a second time.
        store.set(QStringLiteral("brief.note"), QStringLiteral("later"));
        EXPECT_TRUE(store.sync());
        EXPECT_EQ(aside().size(), 1);
        EXPECT_EQ(damaged, 1);
    }

    // A file changed by hand into one QSettings reads in full is read, not kept aside.
    TempDir folder;
    const QString path = folder.filePath(QStringLiteral("quorvanta.conf"));
    UserDefaults store(path);
    store.set(QStringLiteral("brief.note"), QStringLiteral("mine"));
    ASSERT_TRUE(store.sync());
    // QSettings accepts a comment that starts with a semicolon, unlike the "#" lines refused
    // above, so this edit leaves a readable file.
    appendTo(path, "; a comment\ncalendar.skipDeclined=false\n");
    store.set(QStringLiteral("brief.other"), QStringLiteral("x"));
    // This save has to merge: it writes brief.other and picks up the key added by hand, which the
    // open store then returns.
    EXPECT_TRUE(store.sync());
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files).isEmpty());
    EXPECT_EQ(store.string(QStringLiteral("calendar.skipDeclined")), QStringLiteral("false"));
    EXPECT_EQ(store.takeDamageNotice(), std::nullopt);
}

// A dotfile manager keeps the settings file as a link into the user's own
// files: it is read and saved through, atomically in the target's folder. A
// link that leads nowhere or out of the user's files is not written through:
// it is kept aside, the settings start afresh and the user is told.
TEST_F(Settings, ALinkIntoTheUsersFilesIsFollowedAndAnyOtherIsKeptAsideAndTold)
{
    TempDir home;
    // Makes the temporary folder the user's home for this test, so that which links lead into the
    // user's files depends on it alone.
    const QuorvantaTest::ScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("dotfiles"))));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config"))));
    const QString target = home.filePath(QStringLiteral("dotfiles/quorvanta.conf"));
    const QString link = home.filePath(QStringLiteral(".config/quorvanta.conf"));
    home.write(QStringLiteral("dotfiles/quorvanta.conf"), "[General]\nbrief.note=mine\n");
    // The target is relative to the folder holding the link, so it must be resolved from .config
    // and not from the working directory.
    ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/quorvanta.conf"), link));
    {
        UserDefaults store(link);
        EXPECT_EQ(store.string(QStringLiteral("brief.note")), QStringLiteral("mine"));
        store.set(QStringLiteral("account.lastRef"), QStringLiteral("ref-1"));
        EXPECT_TRUE(store.sync());
        EXPECT_EQ(store.takeDamageNotice(), std::nullopt);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays";
    // Opening the target by its own path shows that the save went into the real file and not only
    // to the link's place.
    EXPECT_EQ(UserDefaults(target).string(QStringLiteral("account.lastRef")), QStringLiteral("ref-1"));
    EXPECT_EQ(UserDefaults(link).string(QStringLiteral("brief.note")), QStringLiteral("mine"));
    // Expects the link alone in its folder, so neither a backup nor a temporary file of the save
    // was left beside it. The System flag makes the listing include broken links too.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral(".config"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("quorvanta.conf")});

    TempDir outside; // not in the home folder
    outside.write(QStringLiteral("theirs.conf"), "[General]\nbrief.note=theirs\n");
    struct Case {
        const char *name;
        QString leadsTo;
    };
    // The missing file and the folder both lie inside the home folder, so being there is not
    // enough: the link must also lead to an existing regular file.
    const Case cases[] = {
        {"leads nowhere", home.filePath(QStringLiteral("dotfiles/missing.conf"))},
        {"leads out of the home folder", outside.filePath(QStringLiteral("theirs.conf"))},
        {"leads to a folder", home.filePath(QStringLiteral("dotfiles"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const QString path = folder.filePath(QStringLiteral("quorvanta.conf"));
        ASSERT_TRUE(QFile::link(c.leadsTo, path));
        UserDefaults store(path);
        // For the link out of the home folder this also shows that the other file's
        // brief.note=theirs was not taken over.
        EXPECT_FALSE(store.hasStoredValue(QStringLiteral("brief.note")));
        const auto notice = store.takeDamageNotice();
        ASSERT_TRUE(notice.has_value()) << "the user is told";
        // What was moved is the link itself, still pointing where it did, and not a copy of its
        // target.
        EXPECT_EQ(QFileInfo(folder.filePath(*notice)).symLinkTarget(), QFileInfo(c.leadsTo).absoluteFilePath())
            << "the link is kept aside";
        // With the link out of the way, the save creates an owner-only regular file in its place.
        store.set(QStringLiteral("brief.note"), QStringLiteral("mine"));
        EXPECT_TRUE(store.sync());
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(modeOf(path), 0600u);
    }
    EXPECT_EQ(outside.read(QStringLiteral("theirs.conf")), QByteArray("[General]\nbrief.note=theirs\n"));
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("dotfiles/missing.conf"))));
}

// A save that failed once (a full disk) does not make every later save look failed.
TEST_F(Settings, ASaveSaysWhetherItReachedTheFileAfterAnEarlierFailure)
{
    QV_ON_SMALL_FILE_SYSTEM(1024 * 1024);
    UserDefaults store(dir.filePath(QStringLiteral("settings.conf")));
    store.set(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_TRUE(store.sync());
    // Uses up the free space with one file and returns its path, so that deleting it later makes
    // room again.
    const QString filler = QuorvantaTest::SmallFileSystem::fill(dir.path());
    // A value this long makes the next save need far more room than the first one did.
    store.set(QStringLiteral("b"), QString(8000, u'x'));
    EXPECT_FALSE(store.sync());
    ASSERT_TRUE(QFile::remove(filler));
    store.set(QStringLiteral("c"), QStringLiteral("3"));
    // The failed value stayed in memory, so this save writes both b and c. The result speaks for
    // this save alone and not for the earlier failure.
    EXPECT_TRUE(store.sync());
    UserDefaults reread(dir.filePath(QStringLiteral("settings.conf")));
    EXPECT_EQ(reread.string(QStringLiteral("c")), QStringLiteral("3"));
    EXPECT_EQ(reread.string(QStringLiteral("b"))->size(), 8000);
}

TEST_F(Settings, AnExistingSupportFolderOthersMayEnterIsNarrowed)
{
    // The first call supplies the folder, which is then opened up to others. It is the second call
    // that has to narrow it again, from 0755 to 0700.
    const QString support = AppInfo::supportDirectory();
    ASSERT_EQ(::chmod(QFile::encodeName(support).constData(), 0755), 0);
    EXPECT_EQ(AppInfo::supportDirectory(), support);
    EXPECT_EQ(modeOf(support), 0700u);
}

TEST_F(Settings, RegisteredDefaultsAnswerUnsetKeysAndAreNotStored)
{
    AppSettings::registerDefaults(*store);
    EXPECT_EQ(store->integer(AppSettings::Key::alertLeadMinutes), 2);
    // Counted from midnight: 420 / 60 = 7, so the brief is due at 07:00 by default.
    EXPECT_EQ(store->integer(AppSettings::Key::briefMinutesAfterMidnight), 420);
    EXPECT_EQ(store->integer(AppSettings::Key::prepSlackSearchDays), 30);
    EXPECT_TRUE(store->boolean(AppSettings::Key::calendarSkipDeclined));
    EXPECT_EQ(AppSettings::soundName(*store), QStringLiteral("Glass"));
    EXPECT_FALSE(store->hasStoredValue(AppSettings::Key::alertLeadMinutes));
    // Every default answers its key without being stored; the one-time model
    // reset is the only setting written.
    for (const auto &[key, value] : AppSettings::defaults()) {
        EXPECT_EQ(store->value(key), std::optional<QVariant>(value)) << key.toStdString();
        // The model is left out because registering the defaults resets it on a file that has not
        // been migrated, which stores a value.
        if (key != AppSettings::Key::kavriModel)
            EXPECT_FALSE(store->hasStoredValue(key)) << key.toStdString();
    }

    store->set(AppSettings::Key::alertLeadMinutes, 5);
    EXPECT_EQ(store->integer(AppSettings::Key::alertLeadMinutes), 5);
    // Removing the stored 5 uncovers the default again, so the answer is 2 and not 0.
    store->remove(AppSettings::Key::alertLeadMinutes);
    EXPECT_EQ(store->integer(AppSettings::Key::alertLeadMinutes), 2);
}

TEST_F(Settings, ModelMigrationRunsOncePerSettingsFile)
{
    // Chosen before the migration has run, so registering the defaults replaces it once and
    // records in the store that it did.
    store->set(AppSettings::Key::kavriModel, "kavri-pro4");
    AppSettings::registerDefaults(*store);
    EXPECT_EQ(AppSettings::kavriModel(*store), QStringLiteral("kavri-mini4"));
    EXPECT_TRUE(store->boolean(AppSettings::Key::migrationKavriModelV4));

    // The same choice made after the migration is the user's own and has to survive the next
    // launch.
    store->set(AppSettings::Key::kavriModel, "kavri-pro4");
    // Puts both the choice and the migration mark in the file, where the second store has to find
    // them.
    store->sync();
    // The next launch reads the same file afresh.
    auto relaunched = freshStore();
    // Finds the mark already set and so leaves the model alone.
    AppSettings::registerDefaults(*relaunched);
    EXPECT_EQ(AppSettings::kavriModel(*relaunched), QStringLiteral("kavri-pro4"));
}

TEST_F(Settings, TextReadersTrimAndFallBack)
{
    // Comes before the cases, so the one-time model reset is over and cannot replace the values
    // they store.
    AppSettings::registerDefaults(*store);
    // One stored value goes under both keys, and each reader must trim it. Empty or blank text
    // falls back to the reader's own default, kavri-mini4 or Glass. A model outside the offered
    // list, such as gpt-x, is returned as it is.
    const struct {
        QVariant stored;
        QString model;
        QString sound;
    } cases[] = {
        {QStringLiteral("  kavri-pro4 \n"), "kavri-pro4", "kavri-pro4"},
        {QString(), "kavri-mini4", "Glass"},
        {QStringLiteral(" \t"), "kavri-mini4", "Glass"},
        {QStringLiteral("gpt-x"), "gpt-x", "gpt-x"},
    };
    for (const auto &c : cases) {
        store->set(AppSettings::Key::kavriModel, c.stored);
        store->set(AppSettings::Key::alertSoundName, c.stored);
        EXPECT_EQ(AppSettings::kavriModel(*store), c.model);
        EXPECT_EQ(AppSettings::soundName(*store), c.sound);
    }
    EXPECT_EQ(AppSettings::kavriModels().size(), 2);
    // The position counts as well as the content: the second model offered must be this one.
    EXPECT_EQ(AppSettings::kavriModels()[1], (AppSettings::Model{"kavri-pro4", "Kavri Pro 4"}));
}

TEST_F(Settings, ValuesOfTheWrongTypeReadAsDefaultsAndAreReportedOnce)
{
    AppSettings::registerDefaults(*store);
    // Hand-edited values, as they come back from the file.
    dir.write("edited.conf", "[General]\nalert.leadMinutes=soon\nbrief.enabled=maybe\nalert.soundRepeats=4\n"
                             "brief.notify=false\nalert.soundName=\"a, b\"\nkavri.model=x, y\nmigration.kavriModel.v4=true\n");
    UserDefaults edited(dir.filePath("edited.conf"));
    // The file already carries the migration mark, so the value "x, y" stays in place. Without the
    // mark the reset would replace it and the wrong type would go unread.
    AppSettings::registerDefaults(edited);
    CapturedLog log;
    EXPECT_EQ(edited.integer(AppSettings::Key::alertLeadMinutes), 2);
    // Read twice on purpose: both reads give the default, but only one report may follow.
    EXPECT_EQ(edited.integer(AppSettings::Key::alertLeadMinutes), 2);
    EXPECT_TRUE(edited.boolean(AppSettings::Key::briefEnabled));
    // Values in the file are text, so "4" here and "false" below must still convert to their
    // types.
    EXPECT_EQ(edited.integer(AppSettings::Key::alertSoundRepeats), 4);
    EXPECT_FALSE(edited.boolean(AppSettings::Key::briefNotify));
    // QSettings splits an unquoted value at its commas into a list. The quotes keep this one a
    // single text, while kavri.model=x, y becomes a list and reads as the default.
    EXPECT_EQ(AppSettings::soundName(edited), QStringLiteral("a, b"));
    EXPECT_EQ(AppSettings::kavriModel(edited), QStringLiteral("kavri-mini4")); // a list, not a text

    int reported = 0;
    for (const auto &e : log.flushed())
        if (e.event == "settings.invalid_value") {
            ++reported;
            EXPECT_EQ(e.level, Log::Level::warning);
        }
    EXPECT_EQ(reported, 3); // alert.leadMinutes once, brief.enabled, kavri.model
}

TEST_F(Settings, ChangesAreSignalled)
{
    QStringList changed;
    // The signal arrives during the call that makes the change, so the list is complete without
    // running the event loop.
    QObject::connect(store.get(), &UserDefaults::changed, [&changed](const QString &key) { changed << key; });
    store->set("alert.leadMinutes", 10);
    store->remove("alert.leadMinutes");
    // Removing a key is signalled like setting it, and the signal names the key in both cases.
    EXPECT_EQ(changed, (QStringList{"alert.leadMinutes", "alert.leadMinutes"}));
}

TEST_F(Settings, ServiceAddressesFollowTheConfigurationRules)
{
    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {"  https://relay.example.com/slack/ \n", "https://relay.example.com/slack"},
        {"https://relay.example.com//", "https://relay.example.com/"},
        {"http://relay.example.com", std::nullopt},
        {"http://localhost:8787/", "http://localhost:8787"},
        {"http://127.0.0.1:9000/v1", "http://127.0.0.1:9000/v1"},
        {"ftp://localhost/x", std::nullopt},
        {"file://localhost/etc/passwd", std::nullopt},
        {"not a url", std::nullopt},
        {"https://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto url = OAuthConfig::acceptedURL(c.text);
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.expected) << c.text.toStdString();
    }
}

TEST_F(Settings, OverridesWinOverTheBuildConfiguration)
{
    // Stands for the values built into the app. They follow the same rules as stored ones: the
    // spaces around built-id are trimmed.
    AppInfo::overrideInfoForTesting(QVariantMap{{"QVGoogleClientID", " built-id "},
                                                {"QVSlackAuthURL", "https://built.example/slack"},
                                                {"QVAIProxyURL", "http://ai.example"}});
    EXPECT_EQ(OAuthConfig::googleClientID(*store), QStringLiteral("built-id"));
    EXPECT_EQ(OAuthConfig::slackAuthURL(*store), QUrl("https://built.example/slack"));
    EXPECT_FALSE(OAuthConfig::aiProxyURL(*store)); // plain http to another machine

    store->set(OAuthConfig::googleClientIDKey, "  user-id ");
    // A blank setting counts as unset, so the built-in address still answers below.
    store->set(OAuthConfig::slackAuthURLKey, "   ");
    store->set(OAuthConfig::aiProxyURLKey, "http://localhost:8080/");
    EXPECT_EQ(OAuthConfig::googleClientID(*store), QStringLiteral("user-id"));
    EXPECT_EQ(OAuthConfig::slackAuthURL(*store), QUrl("https://built.example/slack"));
    EXPECT_EQ(OAuthConfig::aiProxyURL(*store), QUrl("http://localhost:8080"));
    EXPECT_TRUE(OAuthConfig::isSlackOAuthConfigured(*store));

    // Text that is not blank but is no usable address still hides the built-in one. Slack then
    // counts as not configured, although the build has a good address.
    store->set(OAuthConfig::slackAuthURLKey, "relay without scheme");
    EXPECT_FALSE(OAuthConfig::isSlackOAuthConfigured(*store));

    // An empty map stands for a build without any of these values, whereas nullopt would lift the
    // override. The store is cleared as well, since either source alone could still answer.
    AppInfo::overrideInfoForTesting(QVariantMap{});
    store->clear();
    EXPECT_FALSE(OAuthConfig::googleClientID(*store));
    EXPECT_FALSE(OAuthConfig::slackAuthURL(*store));
    EXPECT_FALSE(OAuthConfig::aiProxyURL(*store));
}

TEST(MapProviders, KoreanPlacesOpenInNaverMap)
{
    // A Hangul syllable anywhere is enough, up to U+D7A3, the last in Unicode's block; separate
    // jamo such as U+3131 do not count. Latin text matches without regard to case, as GANGNAM
    // shows. The hyphen matters: "Jung-gu" and "Teheran-ro" match, but the same words with a space
    // do not. Empty text goes to Google Maps.
    const struct {
        QString place;
        MapProvider::Value expected;
    } cases[] = {
        {QStringLiteral("\uAC15\uB0A8\uC5ED 2\uBC88 \uCD9C\uAD6C"), MapProvider::naverMap},
        {QStringLiteral("Room 4, \uD7A3"), MapProvider::naverMap},
        {QStringLiteral("GANGNAM Finance Center"), MapProvider::naverMap},
        {QStringLiteral("1 Teheran-ro"), MapProvider::naverMap},
        {QStringLiteral("Jung-gu office"), MapProvider::naverMap},
        {QStringLiteral("Jung gu office"), MapProvider::googleMaps},
        {QStringLiteral("Teheran ro"), MapProvider::googleMaps},
        {QStringLiteral("\u3131\u314F jamo only"), MapProvider::googleMaps},
        {QStringLiteral("1 Market St, San Francisco"), MapProvider::googleMaps},
        {QString(), MapProvider::googleMaps},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapProvider::forPlace(c.place), c.expected) << c.place.toStdString();
    // Pins the length of the list, so adding or removing a place name means changing this number
    // too.
    EXPECT_EQ(MapProvider::koreanPlaceNames().size(), 19);
    EXPECT_EQ(MapProvider::label(MapProvider::naverMap), QStringLiteral("Naver Map"));
    EXPECT_EQ(MapProvider::label(MapProvider::googleMaps), QStringLiteral("Google Maps"));
}
