/*
 * Checks how StoredJSON loads and saves one record file in a temporary folder, mostly through what
 * is left on disk and what reached the captured log. Loading has three kinds of failure here: a
 * missing file is silent, an undecodable one is moved to a backup name, and an unreadable one is
 * held so that saves cannot replace it. A hold ends when the file loads again or has been removed.
 * Failures show up as log entries and an empty result, not as exceptions.
 */
#include "Support/StoredJSON.h"

#include "Support/FileError.h"
#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <sys/stat.h>

#include <thread>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace StoredJSONTestCases {

using QuorvantaTest::CapturedLog;
using QuorvantaTest::TempDir;

namespace {

// The smallest record that load and save can work with: toJSON and fromJSON must use the same
// member names, and the defaulted comparison lets a test check a whole round trip at once.
struct Sample {
    QString name;
    QDateTime at;

    bool operator==(const Sample &) const = default;
    QJsonObject toJSON() const { return {{"name", name}, {"at", iso8601(at)}}; }
    static Sample fromJSON(const JSONReader &r) { return {r.string("name"), r.date("at")}; }
};

// The mask drops the file type and keeps the permission bits, so a regular file with st_mode
// 0100600 gives 0600. The struct starts zeroed, so a failed stat gives 0 and cannot pass for 0600.
int modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Hidden entries must be listed because the temporary files of a save begin with a dot; without
// that flag a leftover would go unseen. Folders are included for the same reason, and sorting by
// name makes the list comparable.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

class RecordFiles : public ::testing::Test {
protected:
    // The reader is set through a free function and not on an object, so a replacement would carry
    // over into the next test. Clearing it here also covers a test that stopped early at a failed
    // ASSERT.
    void TearDown() override { StoredJSON::setFileReaderForTesting({}); }

    QString path() const { return dir.filePath("schedule.json"); }
    std::optional<Sample> load() { return StoredJSON::load<Sample>(path(), Log::Category::calendar); }
    void save(const Sample &s) { StoredJSON::save(s, path(), Log::Category::calendar); }

    // Filters by event name so that a test can count one kind of entry without depending on others
    // logged by the same call.
    std::vector<Log::Entry> events(const QString &event)
    {
        std::vector<Log::Entry> out;
        for (const auto &e : log.flushed())
            if (e.event == event)
                out.push_back(e);
        return out;
    }

    TempDir dir;
    CapturedLog log;
    // Whole seconds in UTC, the precision and zone of the stored form, so that a loaded copy
    // compares equal.
    const Sample sample{"standup", QDateTime(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC)};
};

} // namespace

TEST_F(RecordFiles, MissingFileIsSilentlyAbsent)
{
    EXPECT_FALSE(load());
    EXPECT_TRUE(log.flushed().empty());
    EXPECT_FALSE(StoredJSON::isHeld(path()));
}

TEST_F(RecordFiles, SaveWritesCompactOwnerOnlyFileWithWholeSeconds)
{
    // Starts from a file with mode 0644, so the check below also shows that a save does not take
    // over the mode of the file it replaces.
    dir.write("schedule.json", "old");
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    // The umask belongs to the whole process, so the old value is put back before any check can
    // end the test.
    const mode_t previous = ::umask(0); // a careless umask must not widen the file
    // The 250 ms are dropped on writing: 09:30:00.250 becomes 09:30:00Z, which is why the loaded
    // record equals sample.
    save({"standup", QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0, 250), Qt::UTC)});
    ::umask(previous);

    EXPECT_EQ(modeOf(path()), 0600);
    const QByteArray written = dir.read("schedule.json");
    EXPECT_TRUE(written.contains("\"at\":\"2025-03-04T09:30:00Z\"")) << written.constData();
    EXPECT_FALSE(written.contains('\n'));
    EXPECT_EQ(load(), sample);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"schedule.json"}); // no temporary file left behind
    EXPECT_TRUE(events("file.save_failed").empty());
}

TEST_F(RecordFiles, UndecodableFilesAreMovedAside)
{
    // The path column is the expected decode.path: empty when the text is not JSON, otherwise the
    // member that failed, such as name for a number in place of a string or at for a missing date.
    const struct {
        const char *name;
        QByteArray bytes;
        QString path;
    } cases[] = {
        {"opening brace", "{", ""},
        {"empty", "", ""},
        {"not JSON", "<html>", ""},
        {"wrong shape", R"({"name":3,"at":"2025-03-04T09:30:00Z"})", "name"},
        {"missing member", R"({"name":"x"})", "at"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        dir.write("schedule.json", c.bytes);
        ::chmod(QFile::encodeName(path()).constData(), 0644); // a file the user copied in
        // The backup name carries the second of the load, and the clock may tick in between, so
        // the test brackets the call instead of expecting one exact value.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        EXPECT_FALSE(load());
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        EXPECT_FALSE(dir.exists("schedule.json"));
        const auto decoded = events("file.decode_failed");
        ASSERT_EQ(decoded.size(), 1u);
        const auto &fields = *decoded[0].fields;
        EXPECT_EQ(decoded[0].level, Log::Level::error);
        EXPECT_EQ(decoded[0].cat, Log::Category::calendar);
        EXPECT_EQ(fields.value("file"), "schedule.json");
        EXPECT_EQ(fields.value("bytes"), QString::number(c.bytes.size()));
        EXPECT_EQ(fields.value("error.type"), "QuorvantaKit.DecodingError");
        EXPECT_EQ(fields.value("decode.path"), c.path);
        const QString backup = fields.value("backup");
        // Takes the number out of the name: schedule.corrupt-1700000000.json gives 1700000000.json
        // after the dash, then 1700000000 before the dot.
        const qint64 seconds = backup.section('-', 1).section('.', 0, 0).toLongLong();
        EXPECT_EQ(backup, StoredJSON::corruptName("schedule.json", seconds));
        EXPECT_TRUE(seconds >= before && seconds <= after);
        EXPECT_TRUE(backup.startsWith("schedule.corrupt-") && backup.endsWith(".json"));
        EXPECT_EQ(dir.read(backup), c.bytes);
        EXPECT_EQ(modeOf(dir.filePath(backup)), 0600) << "the copy is as private as the records it holds";
        // The next case may run within the same second and need the same backup name. A name
        // already taken would leave the damaged file in place and held.
        QFile::remove(dir.filePath(backup));

        // The damaged file is set aside once; saving afterwards works.
        EXPECT_FALSE(StoredJSON::isHeld(path()));
        save(sample);
        EXPECT_EQ(load(), sample);
        QFile::remove(path());
    }
}

TEST_F(RecordFiles, CorruptNames)
{
    // The marker goes before the last dot only, so a.b.json keeps a.b as its stem, and a name
    // without a dot gains .json.
    EXPECT_EQ(StoredJSON::corruptName("prepnotes.json", 1700000000), QStringLiteral("prepnotes.corrupt-1700000000.json"));
    EXPECT_EQ(StoredJSON::corruptName("a.b.json", 5), QStringLiteral("a.b.corrupt-5.json"));
    EXPECT_EQ(StoredJSON::corruptName("plain", 5), QStringLiteral("plain.corrupt-5.json"));
}

TEST_F(RecordFiles, SavingIntoAMissingFolderIsLoggedNotThrown)
{
    // The folder nope does not exist and the save does not create it, hence ENOENT in the log.
    const QString missing = dir.filePath("nope/notes.json");
    EXPECT_NO_THROW(StoredJSON::save(sample, missing, Log::Category::notes));
    const auto failed = events("file.save_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    EXPECT_EQ(failed[0].cat, Log::Category::notes);
    EXPECT_EQ(failed[0].fields->value("file"), "notes.json");
    EXPECT_EQ(failed[0].fields->value("error.code"), QString::number(ENOENT));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A file that exists but cannot be read is never replaced by the next save.
TEST_F(RecordFiles, UnreadableFileIsKeptUntilItReadsAgain)
{
    save(sample);
    const QByteArray original = dir.read("schedule.json");
    // Only the reader fails; the file on disk stays intact, so its bytes can be compared after the
    // refused save.
    StoredJSON::setFileReaderForTesting([](const QString &) {
        return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::failed, {}, EIO};
    });
    log.clear();
    EXPECT_FALSE(load());
    const auto readFailed = events("file.read_failed");
    ASSERT_EQ(readFailed.size(), 1u);
    EXPECT_EQ(readFailed[0].level, Log::Level::error);
    EXPECT_EQ(readFailed[0].fields->value("file"), "schedule.json");
    EXPECT_EQ(readFailed[0].fields->value("error.code"), QString::number(EIO));
    EXPECT_TRUE(StoredJSON::isHeld(path()));

    // The save returns normally although nothing is written; the refusal is visible only in the
    // unchanged bytes and the log entry.
    save({"replacement", sample.at});
    EXPECT_EQ(dir.read("schedule.json"), original);
    const auto refused = events("file.save_failed");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, Log::Level::error);
    EXPECT_TRUE(refused[0].msg->contains("was kept"));

    // Once the file reads again, saves go through.
    StoredJSON::setFileReaderForTesting({});
    EXPECT_EQ(load(), sample);
    EXPECT_FALSE(StoredJSON::isHeld(path()));
    save({"replacement", sample.at});
    EXPECT_EQ(load()->name, QStringLiteral("replacement"));
}

// An owner that clears its data removes the held file; its next save must not
// be refused for the rest of the run.
TEST_F(RecordFiles, HeldFileRemovedByItsOwnerNoLongerBlocksSaves)
{
    save(sample);
    StoredJSON::setFileReaderForTesting([](const QString &) {
        return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::failed, {}, EACCES};
    });
    EXPECT_FALSE(load());
    StoredJSON::setFileReaderForTesting({});
    // Putting the real reader back does not lift the hold. It stays until a load succeeds or, as
    // here, a save finds that the file is gone.
    ASSERT_TRUE(StoredJSON::isHeld(path()));

    ASSERT_TRUE(QFile::remove(path()));
    log.clear();
    save({"next account", sample.at});
    EXPECT_TRUE(events("file.save_failed").empty());
    EXPECT_FALSE(StoredJSON::isHeld(path()));
    EXPECT_EQ(load()->name, QStringLiteral("next account"));
}

TEST_F(RecordFiles, DirectoryInPlaceOfTheFileIsLeftAlone)
{
    // This makes schedule.json itself a folder. The inner folder is there to show that its
    // contents survive the refused save as well.
    QDir().mkpath(dir.filePath("schedule.json/inner"));
    EXPECT_FALSE(load());
    EXPECT_EQ(events("file.read_failed").size(), 1u);
    save(sample);
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("schedule.json/inner")));
    EXPECT_EQ(events("file.save_failed").size(), 1u);
}

// When a damaged file cannot be moved aside it stays, and no save replaces it.
TEST_F(RecordFiles, DamagedFileThatCannotBeMovedAsideIsKept)
{
    dir.write("schedule.json", "{\"name\":\"trunc");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Occupies the backup names for four seconds, now to now + 3, so that the move finds its name
    // taken even if the clock ticks before load runs.
    for (qint64 s = now; s <= now + 3; ++s)
        dir.write(StoredJSON::corruptName("schedule.json", s), "earlier backup");

    EXPECT_FALSE(load());
    EXPECT_EQ(dir.read("schedule.json"), QByteArray("{\"name\":\"trunc"));
    EXPECT_EQ(dir.read(StoredJSON::corruptName("schedule.json", now)), QByteArray("earlier backup"));
    EXPECT_TRUE(StoredJSON::isHeld(path()));
    save(sample);
    EXPECT_EQ(dir.read("schedule.json"), QByteArray("{\"name\":\"trunc"));
}

// Instants are read only in the form they are written: anything else would
// shift them (a date without a zone read as local time) or hide damage.
TEST_F(RecordFiles, DatesAreReadOnlyInTheStoredForm)
{
    // The form decides, not the instant: 18:30:00+09:00 is the same moment as 09:30:00Z and is
    // still refused. 2025-02-30 has the right shape but names no real day.
    const struct {
        const char *text;
        bool reads;
    } cases[] = {
        {"2025-03-04T09:30:00Z", true},
        {"2025-03-04T09:30:00", false},
        {"2025-03-04T09:30:00.250Z", false},
        {"2025-03-04T18:30:00+09:00", false},
        {"2025-03-04 09:30:00Z", false},
        {"2025-3-4T09:30:00Z", false},
        {"2025-02-30T09:30:00Z", false},
        {"+2025-03-04T09:30:00Z", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("schedule.json", QByteArray(R"({"name":"standup","at":")") + c.text + "\"}");
        const auto loaded = load();
        EXPECT_EQ(loaded.has_value(), c.reads);
        if (loaded)
            EXPECT_EQ(loaded->at, sample.at);
        // An accepted date leaves schedule.json behind and a refused one leaves a backup. Both go,
        // because a backup from the same second would block the move in the next case.
        for (const QString &name : filesIn(dir.path()))
            QFile::remove(dir.filePath(name));
    }
}

TEST_F(RecordFiles, ARecordThatWouldNotReadBackIsNotWritten)
{
    save(sample);
    const QByteArray before = dir.read("schedule.json");
    // None of these fits the stored form: year 10000 needs five digits, Qt's calendar has no year
    // 0, and a default QDateTime is invalid. The earlier record must survive each attempt, since
    // writing would replace good data with something load refuses.
    for (const QDateTime &at : {QDateTime(QDate(10000, 1, 1), QTime(3, 0), Qt::UTC), QDateTime(QDate(0, 12, 31), QTime(3, 0), Qt::UTC),
                                QDateTime()}) {
        log.clear();
        save({"far away", at});
        EXPECT_EQ(dir.read("schedule.json"), before);
        const auto failed = events("file.save_failed");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].fields->value("file"), "schedule.json");
    }
    EXPECT_EQ(load(), sample);
}

TEST_F(RecordFiles, TemporariesOfInterruptedSavesAreRemoved)
{
    // A stale temporary is a dot, the record's own file name, .tmp- and six characters. The names
    // in others each miss one part: another record's name, a suffix of seven characters, and no
    // leading dot. Removing by a looser pattern would delete files that belong to someone else.
    const QStringList stale = {".schedule.json.tmp-a1B2c3", ".schedule.json.tmp-ZZZZZZ"};
    const QStringList others = {".notes.json.tmp-a1B2c3", ".schedule.json.tmp-toolong", "schedule.json.tmp-a1B2c3"};
    for (const QString &name : stale + others)
        dir.write(name, "half a save");

    save(sample);
    for (const QString &name : stale)
        EXPECT_FALSE(dir.exists(name)) << name.toStdString();
    for (const QString &name : others)
        EXPECT_TRUE(dir.exists(name)) << name.toStdString();

    // Loading cleans up too, so a leftover does not have to wait for the next save.
    dir.write(stale[0], "another crash");
    EXPECT_EQ(load(), sample);
    EXPECT_FALSE(dir.exists(stale[0]));
}

TEST_F(RecordFiles, EntriesFromAWorkerThreadCarryTheAskingOperation)
{
    dir.write("schedule.json", "{");
    // The context is handed over explicitly, and its operation must come back in the op field of
    // what the worker logs.
    const Async::Context context = Async::Context().withOp(QStringLiteral("op-worker-7"));
    // Joined before the log is read, which also keeps the captured references valid for the life
    // of the thread.
    std::thread worker([&] { StoredJSON::load<Sample>(path(), Log::Category::calendar, context); });
    worker.join();
    const auto failed = events("file.decode_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fields->value("op"), "op-worker-7");

    log.clear();
    // The missing folder is there to force a save failure, so that there is an entry to look at.
    std::thread saver([&] { StoredJSON::save(sample, dir.filePath("nope/schedule.json"), Log::Category::calendar, context); });
    saver.join();
    const auto saveFailed = events("file.save_failed");
    ASSERT_EQ(saveFailed.size(), 1u);
    EXPECT_EQ(saveFailed[0].fields->value("op"), "op-worker-7");
}

} // namespace StoredJSONTestCases
