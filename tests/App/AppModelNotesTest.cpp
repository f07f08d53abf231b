#include "AppModelPrepFixture.h"

#include "Support/StoredJSON.h"

#include "testkit/SmallFileSystem.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <atomic>
#include <future>
#include <thread>

#include <sys/stat.h>

using namespace AppTest;

namespace {

class Notes : public PrepModelTest {
protected:
    void TearDown() override
    {
        StoredJSON::setFileReaderForTesting({});
        PrepModelTest::TearDown();
    }

    QString notesPath() const { return dir.filePath("notes.json"); }
    QString pendingPath() const { return dir.filePath("notes.pending.json"); }

    QJsonObject pendingEdits() const
    {
        if (model)
            model->waitForNoteWrites();
        QFile file(pendingPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Fills the disk but for `room` bytes.
    QString fillLeaving(qint64 room) const
    {
        QFile spacer(dir.filePath("spacer"));
        EXPECT_TRUE(spacer.open(QIODevice::WriteOnly));
        spacer.write(QByteArray(room, '\0'));
        spacer.close();
        const QString filler = SmallFileSystem::fill(dir.path());
        QFile::remove(dir.filePath("spacer"));
        return filler;
    }

    // notes.json once the writes queued so far have ended.
    QJsonObject storedEdits() const
    {
        if (model)
            model->waitForNoteWrites();
        QFile file(notesPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    void writeEdits(const QJsonObject &object) const
    {
        QFile file(notesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson());
    }

    static QJsonObject editJSON(const QString &id, const QString &text, const QDateTime &at)
    {
        return NoteEdit{id, id, QStringLiteral("Base."), text, at}.toJSON();
    }

    // A model started as at launch (signed out, so no refresh runs).
    AppModel &launch()
    {
        model = std::make_unique<AppModel>(prepDeps());
        model->start();
        drainEvents();
        return *model;
    }

    // Reads notes.json as failing with EACCES; every other file as it is.
    void makeNotesUnreadable()
    {
        const QString path = notesPath();
        StoredJSON::setFileReaderForTesting([path](const QString &file) {
            StoredJSON::ReadOutcome out;
            if (file == path) {
                out.status = StoredJSON::ReadOutcome::Status::failed;
                out.posixCode = EACCES;
                return out;
            }
            QFile f(file);
            if (!f.exists()) {
                out.status = StoredJSON::ReadOutcome::Status::missing;
            } else if (!f.open(QIODevice::ReadOnly)) {
                out.status = StoredJSON::ReadOutcome::Status::failed;
                out.posixCode = EIO;
            } else {
                out.bytes = f.readAll();
            }
            return out;
        });
    }
};

TEST_F(Notes, SavingStoresTrimmedTextAndForgetsEditsBackAtTheBase)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));

    // Nothing changed and no edit: nothing is written or logged.
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("  Base.\n"));
    EXPECT_FALSE(QFile::exists(notesPath()));
    EXPECT_TRUE(events("edit.created").empty());

    model.saveNote(m, QStringLiteral("Base. "), QStringLiteral("\nBase. Bring the slides.\n"));
    ASSERT_TRUE(model.noteEdits().contains(m.id));
    const NoteEdit first = model.noteEdits().value(m.id);
    EXPECT_EQ(first.base, "Base. ");
    EXPECT_EQ(first.text, "Base. Bring the slides.");
    EXPECT_EQ(first.meetingTitle, "sync");
    EXPECT_EQ(first.editedAt, clock->now());
    EXPECT_EQ(storedEdits().value(m.id).toObject().value("text").toString(), "Base. Bring the slides.");

    clock->advance(std::chrono::minutes(5));
    model.saveNote(m, QStringLiteral("Base. "), QStringLiteral("Base. Bring the new slides."));
    EXPECT_EQ(model.noteEdits().value(m.id).editedAt, clock->now());
    const auto created = events("edit.created");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].fields->value("fromScratch"), "false");

    // Back to the generated text (surrounding blanks aside): the edit goes, the file follows.
    model.saveNote(m, QStringLiteral("Base. "), QStringLiteral(" Base.\n"));
    EXPECT_FALSE(model.noteEdits().contains(m.id));
    EXPECT_TRUE(QFile::exists(notesPath()));
    EXPECT_TRUE(storedEdits().isEmpty());
}

TEST_F(Notes, FromScratchOnlyForAnEmptyBase)
{
    auto &model = makePrep();
    model.saveNote(meeting("a", kst(3, 2, 15)), QString(), QStringLiteral("Mine."));
    model.saveNote(meeting("b", kst(3, 2, 16)), QStringLiteral("  "), QStringLiteral("Mine."));
    const auto created = events("edit.created");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].fields->value("fromScratch"), "true");
    EXPECT_EQ(created[1].fields->value("fromScratch"), "false");
}

TEST_F(Notes, ARegeneratedNoteCarriesTheUsersSentences)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    model.saveNote(m, QStringLiteral("Note for sync."), QStringLiteral("Note for sync. Ask about the budget."));

    outcomes.push_back({QStringLiteral("A fresh note."), nullptr});
    model.generatePrep(m, true, false, false);
    settlePrep(m.id);
    // The user's own sentence went into the prompt, and onto the new note.
    EXPECT_EQ(readerNotesSeen.back(), "Ask about the budget.");
    const NoteEdit rebased = model.noteEdits().value(m.id);
    EXPECT_EQ(rebased.base, "A fresh note.");
    EXPECT_EQ(rebased.text, "A fresh note.\n\nAsk about the budget.");
    EXPECT_EQ(storedEdits().value(m.id).toObject().value("text").toString(), rebased.text);
    const auto logged = events("edit.rebased");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].fields->value("kept"), "true");

    // The same text again changes nothing.
    outcomes.push_back({QStringLiteral("A fresh note."), nullptr});
    model.generatePrep(m, true, false, false);
    settlePrep(m.id);
    EXPECT_EQ(events("edit.rebased").size(), 1u);

    // Onto an empty note only the user's sentences are left.
    outcomes.push_back({QString(), nullptr});
    model.generatePrep(m, true, false, false);
    settlePrep(m.id);
    EXPECT_EQ(model.noteEdits().value(m.id).text, "Ask about the budget.");
}

TEST_F(Notes, AnEditWithoutOwnSentencesGoesWithTheRebase)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    outcomes.push_back({QStringLiteral("One. Two."), nullptr});
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    // The user only deleted a sentence.
    model.saveNote(m, QStringLiteral("One. Two."), QStringLiteral("One."));
    ASSERT_TRUE(model.noteEdits().contains(m.id));

    outcomes.push_back({QStringLiteral("Three."), nullptr});
    model.generatePrep(m, true, false, false);
    settlePrep(m.id);
    EXPECT_FALSE(model.noteEdits().contains(m.id));
    EXPECT_TRUE(storedEdits().isEmpty());
    EXPECT_EQ(events("edit.rebased").back().fields->value("kept"), "false");
}

TEST_F(Notes, EditsOlderThanHalfAYearAreDroppedAtLaunch)
{
    const QDateTime now = clock->now();
    const qint64 keep = 183 * 86400;
    writeEdits(QJsonObject{{"primary|old", editJSON("primary|old", "Old.", now.addSecs(-keep))},
                           {"primary|kept", editJSON("primary|kept", "Kept.", now.addSecs(-keep + 1))}});
    auto &model = launch();
    EXPECT_EQ(model.noteEdits().keys(), QStringList{"primary|kept"});
    // Loading writes nothing.
    EXPECT_TRUE(storedEdits().contains("primary|old"));
}

TEST_F(Notes, AnUnreadableFileIsNeverWrittenOver)
{
    writeEdits(QJsonObject{{"primary|a", editJSON("primary|a", "Base. Mine.", clock->now())}});
    QFile file(notesPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();

    makeNotesUnreadable();
    auto &model = launch();
    EXPECT_TRUE(model.noteEdits().isEmpty());
    ASSERT_TRUE(model.errorMessage().has_value());
    const QString told = *model.errorMessage();

    // A new edit stays in memory; the file keeps the earlier edits.
    model.saveNote(meeting("b", kst(3, 2, 15)), QStringLiteral("Base."), QStringLiteral("Base. New."));
    EXPECT_TRUE(model.noteEdits().contains("primary|b"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
    file.close();
    EXPECT_EQ(model.errorMessage(), told);

    // Readable again: the next save takes the file's edits back in and writes both.
    StoredJSON::setFileReaderForTesting({});
    model.saveNote(meeting("b", kst(3, 2, 15)), QStringLiteral("Base."), QStringLiteral("Base. Newer."));
    EXPECT_EQ(model.noteEdits().keys(), (QStringList{"primary|a", "primary|b"}));
    EXPECT_EQ(storedEdits().keys(), (QStringList{"primary|a", "primary|b"}));
    EXPECT_EQ(storedEdits().value("primary|b").toObject().value("text").toString(), "Base. Newer.");
    EXPECT_EQ(model.errorMessage(), std::nullopt);
}

TEST_F(Notes, TheUnreadableNoticeOutlastsRefreshesUntilTheFileReadsAgain)
{
    writeEdits(QJsonObject{{"primary|a", editJSON("primary|a", "Base. Mine.", clock->now())}});
    makeNotesUnreadable();
    google.setEvents("primary", QJsonArray{});
    account->signedIn = true;
    account->address = me;
    auto &model = launch();
    // The start-up refresh follows the credential read and the snapshot restore.
    ASSERT_TRUE(spinUntil([&] { return model.lastRefresh().has_value(); }));
    settle();
    EXPECT_EQ(model.errorMessage(), "Your saved note edits can't be read. New edits are kept until you quit but aren't saved.");

    StoredJSON::setFileReaderForTesting({});
    await(model.refresh());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_EQ(model.noteEdits().keys(), QStringList{"primary|a"});
}

TEST_F(Notes, AMissingOrUndecodableFileIsAnEmptyStart)
{
    {
        auto &model = launch();
        EXPECT_TRUE(model.noteEdits().isEmpty());
        EXPECT_EQ(model.errorMessage(), std::nullopt);
    }
    QFile file(notesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    model.reset();
    auto &model = launch();
    EXPECT_TRUE(model.noteEdits().isEmpty());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    model.saveNote(meeting("a", kst(3, 2, 15)), QStringLiteral("Base."), QStringLiteral("Base. Mine."));
    EXPECT_TRUE(storedEdits().contains("primary|a"));
}

// The user's own words survive a regeneration, a relaunch, a failed
// regeneration and signing out and in again with the same account.
TEST_F(Notes, TheUsersWordsAreNeverLost)
{
    const Meeting m = meeting("sync", kst(3, 2, 15));
    {
        auto &model = makePrep();
        model.generatePrep(m, false, false, false);
        settlePrep(m.id);
        model.saveNote(m, QStringLiteral("Note for sync."), QStringLiteral("Note for sync.\nCall Jun first."));
        outcomes.push_back({QStringLiteral("Second note."), nullptr});
        model.generatePrep(m, true, false, false);
        settlePrep(m.id);
        EXPECT_EQ(model.noteEdits().value(m.id).text, "Second note.\n\nCall Jun first.");
    }

    // Relaunch: the edit comes back from notes.json.
    model.reset();
    account->signedIn = true;
    account->address = me;
    auto &relaunched = launch();
    settle();
    ASSERT_TRUE(relaunched.noteEdits().contains(m.id));
    EXPECT_EQ(relaunched.noteEdits().value(m.id).text, "Second note.\n\nCall Jun first.");

    // A failed regeneration leaves the edit alone.
    outcomes.push_back({std::nullopt, serverError(500)});
    relaunched.generatePrep(m, true, false, false);
    settlePrep(m.id);
    EXPECT_EQ(relaunched.noteEdits().value(m.id).text, "Second note.\n\nCall Jun first.");
    EXPECT_EQ(readerNotesSeen.back(), "Call Jun first.");

    // Signed out by an expired session and back with the same account.
    relaunched.publishGoogleAccount(false, std::nullopt, {});
    relaunched.publishGoogleAccount(true, me, {});
    outcomes.push_back({QStringLiteral("Third note."), nullptr});
    relaunched.generatePrep(m, true, false, false);
    settlePrep(m.id);
    EXPECT_EQ(relaunched.noteEdits().value(m.id).text, "Third note.\n\nCall Jun first.");
    EXPECT_EQ(storedEdits().value(m.id).toObject().value("text").toString(), "Third note.\n\nCall Jun first.");
}

// The file as it stands, without waiting for the queued writes.
QString textOnDisk(const QString &path, const QString &meetingID)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(meetingID).toObject().value("text").toString();
}

// Autosaves are written on the file queue: one held there keeps the model
// going, is not "unsaved" meanwhile, and the newest text is what lands,
// never an earlier one after it.
TEST_F(Notes, QueuedWritesLandInOrderAndTheNewestWins)
{
    auto &model = launch();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> writes{0};
    AppModel::setNoteWriteProbeForTesting([&writes, released] {
        if (++writes == 1)
            released.wait();
    });
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. One."));
    ASSERT_TRUE(spinUntil([&] { return writes == 1; }));
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. One. Two."));
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. One. Two. Three."));
    drainEvents();
    EXPECT_TRUE(model.unsavedNotes().isEmpty());
    EXPECT_EQ(textOnDisk(notesPath(), m.id), QString());

    release.set_value();
    model.waitForNoteWrites();
    AppModel::setNoteWriteProbeForTesting({});
    EXPECT_EQ(textOnDisk(notesPath(), m.id), "Base. One. Two. Three.");
    EXPECT_TRUE(model.unsavedNotes().isEmpty());
    EXPECT_FALSE(QFile::exists(pendingPath()));
}

// An edit the model has taken (the autosave ran) survives a kill of the
// process before the file queue wrote notes.json: the files are put back as
// they stood at that moment, and the next start has every edit, the newest
// last, and empties the journal once notes.json holds them.
TEST_F(Notes, SavedEditsSurviveAKillBeforeTheirWriteLands)
{
    const Meeting m = meeting("sync", kst(3, 2, 15));
    const Meeting other = meeting("retro", kst(3, 2, 16));
    const QString journal = dir.filePath("notes.journal");
    QByteArray notesAtTheKill;
    QByteArray journalAtTheKill;
    {
        auto &model = launch();
        model.saveNote(other, QStringLiteral("Base."), QStringLiteral("Base. Retro first."));
        model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Older words."));
        model.waitForNoteWrites();
        EXPECT_EQ(QFileInfo(journal).size(), 0) << "notes.json holds every edit: the journal is empty";

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> writes{0};
        AppModel::setNoteWriteProbeForTesting([&writes, released] {
            ++writes;
            released.wait();
        });
        model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Newest words."));
        model.saveNote(other, QStringLiteral("Base."), QStringLiteral("Base."));
        ASSERT_TRUE(spinUntil([&] { return writes >= 1; }));
        // The moment of the kill: the newest edits are not in notes.json yet.
        EXPECT_EQ(textOnDisk(notesPath(), m.id), "Base. Older words.");
        notesAtTheKill = dir.read("notes.json");
        journalAtTheKill = dir.read("notes.journal");
        release.set_value();
        model.waitForNoteWrites();
        AppModel::setNoteWriteProbeForTesting({});
    }
    this->model.reset();
    dir.write("notes.json", notesAtTheKill);
    dir.write("notes.journal", journalAtTheKill);

    auto &again = launch();
    EXPECT_EQ(again.noteEdits().value(m.id).text, "Base. Newest words.");
    EXPECT_FALSE(again.noteEdits().contains(other.id)) << "the removal of an edit is kept too";
    EXPECT_EQ(storedEdits().value(m.id).toObject().value("text").toString(), "Base. Newest words.");
    EXPECT_FALSE(storedEdits().contains(other.id));
    EXPECT_EQ(QFileInfo(journal).size(), 0);
}

// The journal's lines as a kill may leave them: the last one torn, a damaged
// one among them. Every whole line counts, in order; the rest is skipped.
TEST(NoteJournal, DecodesWholeLinesInOrderAndSkipsTheRest)
{
    const QDateTime at(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    const auto line = [&](const QString &id, const QString &text) {
        QJsonObject object;
        object.insert(id, NoteEdit{id, QStringLiteral("Sync"), QStringLiteral("Base."), text, at}.toJSON());
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    };
    const QByteArray whole = line("a", "Base. One.") + "{\"b\":null}\n" + "not json\n" + "{\"c\":{\"text\":1}}\n"
        + "{\"x\":null,\"y\":null}\n" + line("a", "Base. Two.");
    const auto entries = AppModel::decodeNoteJournal(whole + line("a", "Base. Three.").chopped(9));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "a");
    EXPECT_EQ(entries[0].second->text, "Base. One.");
    EXPECT_EQ(entries[1].first, "b");
    EXPECT_FALSE(entries[1].second.has_value());
    EXPECT_EQ(entries[2].second->text, "Base. Two.");
    EXPECT_TRUE(AppModel::decodeNoteJournal({}).empty());
}

// Quitting (a termination announces itself the same way) waits for the write
// being made, and what an editor saves as it ends afterwards is written at
// once: the process may end right after.
TEST_F(Notes, QuittingWaitsForTheWriteAndWritesLaterEditsAtOnce)
{
    auto &model = launch();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    std::atomic<int> writes{0};
    AppModel::setNoteWriteProbeForTesting([&writes] {
        if (++writes == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Call Jun first."));
    ASSERT_TRUE(spinUntil([&] { return writes == 1; }));
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(textOnDisk(notesPath(), m.id), "Base. Call Jun first.");

    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Call Jun first, then Mina."));
    EXPECT_EQ(textOnDisk(notesPath(), m.id), "Base. Call Jun first, then Mina.");
    AppModel::setNoteWriteProbeForTesting({});
}

// A write still on the file queue when the account signs out never brings
// the account's notes back after the wipe.
TEST_F(Notes, ASignOutLeavesNoQueuedNoteBehind)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    std::atomic<int> writes{0};
    AppModel::setNoteWriteProbeForTesting([&writes] {
        ++writes;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Call Jun first."));
    ASSERT_TRUE(spinUntil([&] { return writes == 1; }));
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Call Jun first, then Mina."));
    model.signOutGoogle();
    ASSERT_TRUE(spinUntil([&] { return !model.isInAccountTransition(); }, std::chrono::seconds(10)));
    AppModel::waitForFileWrites();
    drainEvents();
    AppModel::setNoteWriteProbeForTesting({});
    EXPECT_FALSE(QFile::exists(notesPath()));
    EXPECT_FALSE(QFile::exists(pendingPath()));
    EXPECT_TRUE(model.noteEdits().isEmpty());
    EXPECT_TRUE(model.unsavedNotes().isEmpty());
}

// An edit the disk refuses is never lost: the note says it is not saved, the
// write is tried again, and once there is room it lands in notes.json.
TEST_F(Notes, AnEditTheDiskRefusesIsKeptAndWrittenOnceThereIsRoom)
{
    QV_ON_SMALL_FILE_SYSTEM(2 * 1024 * 1024);
    auto &model = launch();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Bring the slides."));
    ASSERT_TRUE(storedEdits().contains(m.id));
    const QString filler = SmallFileSystem::fill(dir.path());

    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Bring the new slides."));
    EXPECT_EQ(model.noteEdits().value(m.id).text, "Base. Bring the new slides.");
    model.waitForNoteWrites();
    EXPECT_EQ(model.unsavedNotes(), QSet<QString>{m.id});
    EXPECT_EQ(storedEdits().value(m.id).toObject().value("text").toString(), "Base. Bring the slides.");

    // Not tried again before its time; tried in vain while the disk stays full.
    clock->advance(std::chrono::seconds(AppModel::noteWriteRetrySeconds - 1));
    model.tick();
    model.waitForNoteWrites();
    EXPECT_EQ(model.unsavedNotes(), QSet<QString>{m.id});
    clock->advance(std::chrono::seconds(1));
    model.tick();
    model.waitForNoteWrites();
    EXPECT_EQ(model.unsavedNotes(), QSet<QString>{m.id});

    ASSERT_TRUE(QFile::remove(filler));
    clock->advance(std::chrono::seconds(AppModel::noteWriteRetrySeconds));
    model.tick();
    model.waitForNoteWrites();
    EXPECT_TRUE(model.unsavedNotes().isEmpty());
    EXPECT_EQ(storedEdits().value(m.id).toObject().value("text").toString(), "Base. Bring the new slides.");
    EXPECT_FALSE(QFile::exists(pendingPath()));
}

// At quit the edits notes.json cannot take are kept in a side file of the
// user's alone, which the next start takes back: changed and removed edits.
TEST_F(Notes, AtQuitUnsavedEditsGoToASideFileThatTheNextStartTakesBack)
{
    QV_ON_SMALL_FILE_SYSTEM(16 * 1024 * 1024);
    QJsonObject many;
    for (int i = 0; i < 1000; ++i)
        many.insert(QStringLiteral("primary|pad%1").arg(i),
                    editJSON(QStringLiteral("primary|pad%1").arg(i),
                             QStringLiteral("Base. Padding %1 ").arg(i) + QString(1000, u'x'), clock->now()));
    writeEdits(many);
    auto &model = launch();
    ASSERT_EQ(model.noteEdits().size(), 1000);
    // The start-up's indexing of the notes is done before the disk fills.
    ASSERT_TRUE(spinUntil([&] { return !await(searchIndex->search(QStringLiteral("padding 999"), 1, clock->now())).isEmpty(); }));
    // Room for a few edits (and their search documents), not for all of notes.json.
    const QString filler = fillLeaving(256 * 1024);

    const Meeting m = meeting("sync", kst(3, 2, 15));
    model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Call Jun first."));
    model.saveNote(meeting("pad7", kst(3, 2, 16)), QStringLiteral("Base."), QStringLiteral("Base."));
    model.waitForNoteWrites();
    EXPECT_EQ(model.unsavedNotes(), (QSet<QString>{m.id, QStringLiteral("primary|pad7")}));
    EXPECT_TRUE(model.keepNotesNow()) << "the side file keeps them: a quit needs no question";
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    this->model.reset();
    EXPECT_FALSE(QFile::exists(dir.filePath("notes.lost")));

    EXPECT_FALSE(storedEdits().contains(m.id));
    const QJsonObject side = pendingEdits();
    EXPECT_EQ(side.value(m.id).toObject().value("text").toString(), "Base. Call Jun first.");
    EXPECT_TRUE(side.contains("primary|pad7") && side.value("primary|pad7").isNull());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(pendingPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next start, with room again.
    ASSERT_TRUE(QFile::remove(filler));
    auto &again = launch();
    again.waitForNoteWrites();
    EXPECT_EQ(again.noteEdits().value(m.id).text, "Base. Call Jun first.");
    EXPECT_FALSE(again.noteEdits().contains("primary|pad7"));
    EXPECT_EQ(again.noteEdits().size(), 1000);
    EXPECT_TRUE(again.unsavedNotes().isEmpty());
    EXPECT_EQ(storedEdits().value(m.id).toObject().value("text").toString(), "Base. Call Jun first.");
    EXPECT_FALSE(storedEdits().contains("primary|pad7"));
    EXPECT_FALSE(QFile::exists(pendingPath()));
}

// With not a byte left, not even the side file takes the edit: a quit the
// user asks for hears so first (keepNotesNow), and an end that comes
// regardless leaves a note by which the next start tells the user, once.
TEST_F(Notes, EditsNoFileCanTakeAtTheEndAreToldAtTheNextStart)
{
    QV_ON_SMALL_FILE_SYSTEM(2 * 1024 * 1024);
    const QString lost = dir.filePath("notes.lost");
    const Meeting m = meeting("sync", kst(3, 2, 15));
    {
        auto &model = launch();
        model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Bring the slides."));
        EXPECT_TRUE(model.keepNotesNow()) << "with room, every edit is kept";
        const QString filler = SmallFileSystem::fill(dir.path());
        model.saveNote(m, QStringLiteral("Base."), QStringLiteral("Base. Bring the new slides."));
        EXPECT_FALSE(model.keepNotesNow());
        EXPECT_EQ(model.unsavedNotes(), QSet<QString>{m.id});
        // Ended regardless (a termination announces its end the same way).
        QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
        EXPECT_TRUE(QFile::exists(lost));
        EXPECT_FALSE(QFile::exists(pendingPath()));
        this->model.reset();
        ASSERT_TRUE(QFile::remove(filler));
    }

    auto &again = launch();
    ASSERT_TRUE(again.errorMessage().has_value()) << "the next start says nothing of the lost words";
    EXPECT_TRUE(again.errorMessage()->contains(QStringLiteral("couldn't be saved"))) << again.errorMessage()->toStdString();
    EXPECT_FALSE(QFile::exists(lost)) << "told once";
    EXPECT_EQ(again.noteEdits().value(m.id).text, "Base. Bring the slides.");
    this->model.reset();
    auto &third = launch();
    EXPECT_EQ(third.errorMessage(), std::nullopt);
}

} // namespace
