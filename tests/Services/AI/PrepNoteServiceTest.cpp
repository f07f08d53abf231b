/*
 * Drives PrepNoteService against a temporary directory, a hand-moved clock, a scripted generator
 * and an account that a test can switch, with no model or real time involved. A request goes
 * through `note()` to the script, and its answer comes back to the waiter, into the service's
 * memory and into a JSON file keyed by meeting id. The tests then compare those places with each
 * other. Gated runs answer only when the clock is advanced, so a test can act between the start of
 * a generation and its result. Replacing the service with a fresh one over the same path stands
 * for a restart, where only the file carries over.
 */
#include "Services/AI/PrepNoteService.h"

#include "Support/Error.h"
#include "Services/AI/PrepError.h"
#include "Support/StoredJSON.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace PrepNoteServiceTestCases {

using QuorvantaTest::await;
using QuorvantaTest::FakeClock;
using QuorvantaTest::spinUntil;

namespace {

// Both the meeting times below and the service's idea of a day use this zone. Its nine-hour offset
// makes a Seoul midnight fall in the middle of a UTC day, so code that compared UTC dates would
// fail the day tests.
const QTimeZone seoul("Asia/Seoul");

// Reads the arguments as Seoul wall time in 2026 and returns the instant in UTC. For example
// `kst(3, 10, 0)` is 15:00 UTC on 9 March, the same UTC date as `kst(3, 9, 23, 50)`, which is
// 14:50 UTC.
QDateTime kst(int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), seoul).toUTC();
}

// A one-hour meeting on 10 March, 10:00 to 11:00 in Seoul. Meetings made with different ids are
// otherwise equal, so notes in one test are told apart by id alone.
Meeting meeting(const QString &id = QStringLiteral("primary|weekly"), const QString &title = QStringLiteral("Roadmap sync"))
{
    Meeting m;
    m.id = id;
    // Everything after the first bar: `primary|weekly` gives `weekly`.
    m.eventID = id.section(u'|', 1);
    m.calendarID = QStringLiteral("primary");
    m.title = title;
    m.start = kst(3, 10, 10);
    m.end = kst(3, 10, 11);
    return m;
}

// The version is computed by the service itself, so a note built here fits `m` as passed in; a
// test that wants a misfit changes the meeting or the version afterwards. Counts are zero, lists
// empty and both optionals absent.
PrepNote noteFor(const Meeting &m, const QString &text, const QDateTime &at)
{
    return PrepNote{m.id, PrepNoteService::noteVersion(m), text, at, 0, 0, {}, {}, std::nullopt, std::nullopt};
}

// A generator the test drives: it counts its runs, remembers their tokens,
// and, while `gated`, waits for the fake clock to pass a minute before
// answering. With `deaf` set a gated run ignores its cancellation and still
// answers, like a model reply already on its way.
struct Script {
    // The same clock object the service holds, so one `advance` moves the service's time and wakes
    // a gated run.
    std::shared_ptr<FakeClock> clock;
    int calls = 0;
    bool gated = false;
    bool deaf = false;
    // Rethrown in every run while set; null lets runs succeed.
    std::exception_ptr failWith;
    // One per run, in order of start. A copied token shares its state with the run's own, so a
    // test can see here whether the service cancelled that run.
    std::vector<Async::CancelToken> tokens;
    std::vector<std::optional<QString>> readerNotes;

    // The returned function keeps a bare pointer to this script, so the script must stay at its
    // address and outlive the service. It hands over to a static coroutine because a coroutine
    // lambda would find its captures in the closure object, which may be gone when the coroutine
    // resumes.
    PrepNoteService::Generator generator()
    {
        return [this](Meeting m, std::optional<QString> notes, Async::Context context) {
            return run(this, std::move(m), std::move(notes), std::move(context));
        };
    }

    // Takes its arguments by value so that they live in the coroutine frame across the sleep.
    // Everything before the sleep is recorded as soon as the run starts, which lets tests count
    // gated runs that have not answered.
    static QCoro::Task<PrepNote> run(Script *self, Meeting m, std::optional<QString> notes, Async::Context context)
    {
        self->calls += 1;
        // Copied before the wait, since another run may raise `calls` meanwhile: the first run
        // must still answer "note 1" when a second has already started.
        const int number = self->calls;
        self->tokens.push_back(context.token);
        self->readerNotes.push_back(notes);
        if (self->gated) {
            // A fresh token that nobody else holds, so nothing can cancel a sleep that waits on
            // it.
            const Async::CancelToken deafToken;
            const Async::CancelToken wait = self->deaf ? deafToken : context.token;
            co_await self->clock->sleep(std::chrono::minutes(1), wait);
        }
        // Checked after the wait, so a gated run that is to fail stays running until the clock is
        // advanced.
        if (self->failWith)
            std::rethrow_exception(self->failWith);
        // The note is dated when the run answers, not when it was asked for; a gated note is
        // therefore a minute younger than its request.
        co_return noteFor(m, QStringLiteral("note %1").arg(number), self->clock->now());
    }
};

// One outcome of a request started without awaiting it.
struct Outcome {
    // Tells a finished request from a pending one; until it is true, an empty `note` and a null
    // `error` mean nothing.
    bool done = false;
    std::optional<PrepNote> note;
    std::exception_ptr error;
};

// Gives each test its own directory, clock, script and service. Members are initialised in the
// order of declaration and destroyed in reverse, and the service uses the ones above it, so it has
// to stay the last of them.
class PrepNoteStore : public ::testing::Test {
protected:
    QuorvantaTest::TempDir dir;
    // Ten minutes before the Seoul day of the default meeting begins, so a note made without
    // moving the clock counts as one of the day before.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kst(3, 9, 23, 50));
    Script script{clock};
    // The service asks for this through a callback, so assigning to it is all a test does to
    // switch accounts; the service is not told.
    std::optional<QString> account = QStringLiteral("me@quorvanta.test");
    QString path = dir.filePath(PrepNoteService::fileName);
    std::unique_ptr<PrepNoteService> service = make();

    // Builds a service with empty memory over the same file, script and clock. `service = make()`
    // therefore leaves it only what earlier writes put on disk.
    std::unique_ptr<PrepNoteService> make()
    {
        return std::make_unique<PrepNoteService>(
            path, script.generator(), [this] { return account; }, clock, seoul);
    }

    // Begins a request and returns at once. The outcome is shared with the callback, so it stays
    // valid whichever of the two finishes first. `waiter` cancels only this caller's wait and is
    // not the token the generator receives. Tests drain events after this call before they look at
    // the script.
    std::shared_ptr<Outcome> start(const Meeting &m, bool force = false, Async::CancelToken waiter = {})
    {
        auto outcome = std::make_shared<Outcome>();
        Async::start<PrepNote>(service->note(m, force, std::nullopt, Async::Context(waiter)),
                               [outcome](Async::Result<PrepNote> result) {
                                   outcome->note = result.value;
                                   outcome->error = result.error;
                                   // Set last, so code that sees `done` finds the result or the
                                   // error already in place.
                                   outcome->done = true;
                               });
        return outcome;
    }

    // Lets the gated generations answer.
    void release()
    {
        // Exactly the length of a gated sleep. Only runs already asleep are woken, so a test must
        // drain events after `start` before it calls this.
        clock->advance(std::chrono::minutes(1));
        QuorvantaTest::drainEvents();
    }

    // Reads the file afresh on each call. `keys()` of a JSON object come sorted, so the key lists
    // expected in the tests are in sorted order, not in the order of storing.
    QJsonObject fileObject() const { return QJsonDocument::fromJson(dir.read(PrepNoteService::fileName)).object(); }

    // Puts notes on disk behind the service's back. The service exists by then but reads the file
    // only when first used, so this has to come before the first call to it, or be followed by
    // `make()`. Two notes with one meeting id would leave only the later one.
    void writeFile(const std::vector<PrepNote> &notes) const
    {
        QJsonObject object;
        for (const auto &n : notes)
            object.insert(n.meetingID, n.toJSON());
        dir.write(PrepNoteService::fileName, QJsonDocument(object).toJson());
    }
};

// A null pointer means no error and gives false, so a request that succeeded does not pass for a
// cancelled one.
bool isCancellation(const std::exception_ptr &error)
{
    return error && Log::isCancellation(error);
}

} // namespace

TEST_F(PrepNoteStore, WithoutAFileNothingIsStoredOrOffered)
{
    const Meeting m = meeting();
    EXPECT_EQ(service->cached(m, clock->now()), std::nullopt);
    EXPECT_EQ(service->anyCached(m.id), std::nullopt);
    EXPECT_EQ(service->cachedPeople(m), std::nullopt);
    // People need a note to hang on; without one the call must not even create the file.
    service->storePeople({AttendeeBrief{}}, m);
    EXPECT_FALSE(dir.exists(PrepNoteService::fileName));
}

// Such a note lacks what happened since midnight, so `cached` withholds it while the meeting is
// still ahead or under way. The limits are the Seoul midnight before the meeting and its end.
TEST_F(PrepNoteStore, ANoteOfTheDayBeforeIsKeptBackFromDayStartUntilTheMeetingEnds)
{
    const Meeting m = meeting();
    const PrepNote made = await(service->note(m, false, std::nullopt));
    EXPECT_EQ(made.generatedAt, kst(3, 9, 23, 50));
    // The note's version is the meeting's own version plus a suffix, so either part can make a
    // stored note stale.
    EXPECT_EQ(made.version, m.prepVersion() + "#p14");

    // Made at 23:50 on the 9th, the note is offered at 23:55, withheld from 00:00 on the 10th
    // through 10:59:59, and offered again from 11:00, the exact end of the meeting.
    const struct {
        QDateTime now;
        bool offered;
    } cases[] = {
        {kst(3, 9, 23, 55), true},      {kst(3, 10, 0, 0), false}, {kst(3, 10, 10, 59, 59), false},
        {kst(3, 10, 11, 0), true},      {kst(3, 11, 9, 0), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(service->cached(m, c.now).has_value(), c.offered) << c.now.toString(Qt::ISODate).toStdString();

    // A note made exactly at the start of the meeting's day counts as that day's.
    clock->set(kst(3, 10, 0, 0));
    // A second id gives a note of its own; asking for the first meeting again would involve the
    // note already stored.
    const Meeting other = meeting(QStringLiteral("primary|other"));
    await(service->note(other, false, std::nullopt));
    EXPECT_TRUE(service->cached(other, kst(3, 10, 10, 30)).has_value());
}

// The limit itself is already too old: a note aged exactly `keepSeconds` goes, and one a second
// younger stays.
TEST_F(PrepNoteStore, NotesOlderThanFourteenDaysAreDroppedAtLoadAndWrite)
{
    const QDateTime now = clock->now();
    const Meeting old = meeting(QStringLiteral("primary|old"));
    const Meeting young = meeting(QStringLiteral("primary|young"));
    writeFile({noteFor(old, "old", now.addSecs(-PrepNoteService::keepSeconds)),
               noteFor(young, "young", now.addSecs(-PrepNoteService::keepSeconds + 1))});

    EXPECT_EQ(service->anyCached(old.id), std::nullopt);
    ASSERT_TRUE(service->anyCached(young.id));

    // A second later the young note is as old, and the next write drops it too.
    clock->set(now.addSecs(1));
    await(service->note(meeting(), false, std::nullopt));
    EXPECT_EQ(service->anyCached(young.id), std::nullopt);
    // The file is checked too, since a note could vanish from memory and still be carried along by
    // the write.
    EXPECT_EQ(fileObject().keys(), QStringList{meeting().id});
}

TEST_F(PrepNoteStore, AStaleVersionIsNotOfferedButStaysReachableById)
{
    const Meeting m = meeting();
    PrepNote stored = noteFor(m, "old revision", clock->now());
    // Only the suffix differs from the current version; the meeting is unchanged.
    stored.version = m.prepVersion() + "#p13";
    Meeting moved = m;
    moved.start = moved.start.addSecs(1800);
    Meeting renamed = m;
    renamed.title = "Roadmap review";
    writeFile({stored});

    EXPECT_EQ(service->cached(m, clock->now()), std::nullopt);
    // The service has read the file by now and would not see this change, hence the new instance.
    writeFile({noteFor(m, "current", clock->now())});
    service = make();
    EXPECT_TRUE(service->cached(m, clock->now()));
    // Moving the start by half an hour or changing the title each yields another version, so
    // neither meeting may be shown this note, while the lookup by id ignores versions.
    EXPECT_EQ(service->cached(moved, clock->now()), std::nullopt);
    EXPECT_EQ(service->cached(renamed, clock->now()), std::nullopt);
    EXPECT_EQ(service->anyCached(m.id)->text, "current");
}

TEST_F(PrepNoteStore, RequestsForTheSameVersionShareOneGeneration)
{
    script.gated = true;
    const Meeting m = meeting();
    auto first = start(m);
    // Force skips a stored note but not a run in progress: a second run would only repeat the work
    // for the same version.
    auto forced = start(m, true);
    QuorvantaTest::drainEvents();
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(service->runningCount(), 1);

    release();
    ASSERT_TRUE(spinUntil([&] { return first->done && forced->done; }));
    ASSERT_TRUE(first->note && forced->note);
    EXPECT_EQ(*first->note, *forced->note);
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(service->cached(m, clock->now()), *first->note);
    EXPECT_EQ(fileObject().keys(), QStringList{m.id});
    EXPECT_EQ(service->runningCount(), 0);
}

TEST_F(PrepNoteStore, ForceRegeneratesWhileTheOldNoteIsStillOffered)
{
    const Meeting m = meeting();
    const PrepNote old = await(service->note(m, false, std::nullopt));
    // Served from the store, as the call count below shows; without force a fitting note is never
    // made twice here.
    EXPECT_EQ(await(service->note(m, false, std::nullopt)), old);
    EXPECT_EQ(script.calls, 1);

    // Gated only now, so that the first note above could be made without moving the clock.
    script.gated = true;
    auto forced = start(m, true);
    QuorvantaTest::drainEvents();
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(service->cached(m, clock->now()), old);
    release();
    ASSERT_TRUE(spinUntil([&] { return forced->done; }));
    EXPECT_EQ(forced->note->text, "note 2");
    EXPECT_EQ(service->cached(m, clock->now())->text, "note 2");
}

TEST_F(PrepNoteStore, AChangedMeetingReplacesTheRunningGeneration)
{
    script.gated = true;
    const Meeting m = meeting();
    Meeting changed = m;
    changed.title = "Roadmap sync (moved)";
    auto old = start(m);
    QuorvantaTest::drainEvents();
    auto fresh = start(changed);
    // The clock has not moved, so the gated run cannot have answered; the old request can end here
    // only by being cancelled.
    ASSERT_TRUE(spinUntil([&] { return old->done; }));
    EXPECT_TRUE(isCancellation(old->error));
    EXPECT_TRUE(script.tokens.at(0).isCancelled());
    EXPECT_FALSE(script.tokens.at(1).isCancelled());

    release();
    ASSERT_TRUE(spinUntil([&] { return fresh->done; }));
    EXPECT_EQ(service->anyCached(m.id)->text, "note 2");
    EXPECT_EQ(service->cached(changed, clock->now())->text, "note 2");
    // One note is kept per meeting id, and it now carries the changed meeting's version, so the
    // unchanged meeting no longer fits it.
    EXPECT_EQ(service->cached(m, clock->now()), std::nullopt);
}

// Here the replaced run ignores its cancellation. It sleeps from second 0 to 60, the new run from
// 30 to 90, so the outdated answer arrives while the newer one is still being made and must not be
// taken for it.
TEST_F(PrepNoteStore, AReplacedGenerationsLateAnswerNeverOverwritesTheNewerNote)
{
    script.gated = true;
    script.deaf = true;
    const Meeting m = meeting();
    Meeting changed = m;
    // The location belongs to the version as well; otherwise this request would join the first run
    // instead of replacing it.
    changed.location = "Room 4";
    auto old = start(m);
    QuorvantaTest::drainEvents();
    clock->advance(std::chrono::seconds(30));
    auto fresh = start(changed);
    QuorvantaTest::drainEvents();

    // The old run's minute passes first: its note reaches its waiter only.
    clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(spinUntil([&] { return old->done; }));
    ASSERT_TRUE(old->note);
    EXPECT_EQ(old->note->text, "note 1");
    EXPECT_EQ(service->anyCached(m.id), std::nullopt);
    EXPECT_FALSE(dir.exists(PrepNoteService::fileName));

    clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(spinUntil([&] { return fresh->done; }));
    EXPECT_EQ(service->anyCached(m.id)->text, "note 2");
}

// Starts with one note on disk, so the test covers both halves of `clear`: the stored notes and
// their file go, and the running generation is cancelled.
TEST_F(PrepNoteStore, ClearDuringAGenerationStoresAndWritesNothing)
{
    const Meeting kept = meeting(QStringLiteral("primary|kept"));
    await(service->note(kept, false, std::nullopt));
    ASSERT_TRUE(dir.exists(PrepNoteService::fileName));

    script.gated = true;
    const Meeting m = meeting();
    auto running = start(m);
    QuorvantaTest::drainEvents();
    // A counter that `clear` raises by exactly one.
    const quint64 before = service->generation();
    service->clear();
    EXPECT_EQ(service->generation(), before + 1);
    EXPECT_FALSE(dir.exists(PrepNoteService::fileName));
    ASSERT_TRUE(spinUntil([&] { return running->done; }));
    EXPECT_TRUE(isCancellation(running->error));
    EXPECT_TRUE(script.tokens.back().isCancelled());
    EXPECT_EQ(service->runningCount(), 0);
    // The cancelled sleep has left the clock too, so a later `advance` has nothing to wake.
    EXPECT_EQ(clock->pendingSleeps(), 0);
    EXPECT_EQ(service->cached(m, clock->now()), std::nullopt);
    EXPECT_EQ(service->anyCached(kept.id), std::nullopt);
    // Looked at again now that the run has ended, since its ending must not bring the file back.
    EXPECT_FALSE(dir.exists(PrepNoteService::fileName));
}

// Like the test above, but the run cannot be stopped. Its answer still belongs to whoever asked
// for it, yet storing it would undo the clearing.
TEST_F(PrepNoteStore, ALateNoteAfterClearIsHandedOnButNotStored)
{
    script.gated = true;
    script.deaf = true;
    const Meeting m = meeting();
    auto running = start(m);
    QuorvantaTest::drainEvents();
    service->clear();
    release();
    ASSERT_TRUE(spinUntil([&] { return running->done; }));
    EXPECT_TRUE(running->note);
    EXPECT_EQ(service->anyCached(m.id), std::nullopt);
    EXPECT_FALSE(dir.exists(PrepNoteService::fileName));
}

TEST_F(PrepNoteStore, AnAccountChangeDuringAGenerationStoresNothingAndCancelsIt)
{
    script.gated = true;
    script.deaf = true;
    const Meeting m = meeting();
    auto running = start(m);
    QuorvantaTest::drainEvents();
    // No call to the service follows before the answer arrives, so the account has to be compared
    // again when the note is about to be stored.
    account = QStringLiteral("other@quorvanta.test");
    release();
    ASSERT_TRUE(spinUntil([&] { return running->done; }));
    EXPECT_EQ(service->anyCached(m.id), std::nullopt);
    EXPECT_FALSE(dir.exists(PrepNoteService::fileName));

    // Noticed at the next operation: the old account's generations are cancelled.
    script.deaf = false;
    const Meeting other = meeting(QStringLiteral("primary|other"));
    account = QStringLiteral("me@quorvanta.test");
    auto mine = start(other);
    QuorvantaTest::drainEvents();
    account = QStringLiteral("other@quorvanta.test");
    // Even a plain lookup notices the switch. The clock stands still, so `mine` can finish only
    // through the cancellation this call sets off.
    EXPECT_EQ(service->cached(other, clock->now()), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return mine->done; }));
    EXPECT_TRUE(isCancellation(mine->error));
    EXPECT_EQ(service->runningCount(), 0);
}

// The forced request is the first use of this service, so nothing has been looked up before it
// writes. It has to take in the file's notes first, or the write would leave only its own.
TEST_F(PrepNoteStore, NotesOfEarlierRunsSurviveTheFirstStoreOfANewRun)
{
    const Meeting earlier = meeting(QStringLiteral("primary|earlier"));
    writeFile({noteFor(earlier, "from yesterday", clock->now().addSecs(-86400))});
    await(service->note(meeting(), true, std::nullopt));
    EXPECT_EQ(fileObject().keys(), (QStringList{earlier.id, meeting().id}));
    EXPECT_EQ(service->anyCached(earlier.id)->text, "from yesterday");
}

TEST_F(PrepNoteStore, PeopleAreAttachedOnlyToAFittingNoteAndDroppedByRegeneration)
{
    const Meeting m = meeting();
    const PrepNote made = await(service->note(m, false, std::nullopt));
    AttendeeBrief brief;
    brief.email = "dana@partner.test";
    brief.name = "Dana Lee";

    Meeting moved = m;
    // A later end changes the version, so people gathered for the moved meeting are not attached
    // to the note of the old one.
    moved.end = moved.end.addSecs(900);
    service->storePeople({brief}, moved);
    EXPECT_EQ(service->anyCached(m.id), made);

    service->storePeople({brief}, m);
    PrepNote expected = made;
    expected.people = std::vector<AttendeeBrief>{brief};
    EXPECT_EQ(service->anyCached(m.id), expected);
    EXPECT_EQ(service->cachedPeople(m), expected.people);
    EXPECT_TRUE(fileObject().value(m.id).toObject().contains("people"));

    // The new note replaces the old one whole; people are not carried over and have to be stored
    // again.
    await(service->note(m, true, std::nullopt));
    EXPECT_EQ(service->anyCached(m.id)->people, std::nullopt);
}

TEST_F(PrepNoteStore, AFailedGenerationKeepsTheEarlierNote)
{
    const Meeting m = meeting();
    const PrepNote made = await(service->note(m, false, std::nullopt));
    script.failWith = std::make_exception_ptr(PrepError::missingAPIKey());
    EXPECT_THROW(await(service->note(m, true, std::nullopt)), PrepError);
    EXPECT_EQ(service->cached(m, clock->now()), made);
    // A failed run must leave the list of running ones, or later requests for this version would
    // wait on a run that is over.
    EXPECT_EQ(service->runningCount(), 0);
}

// The generation belongs to the service, not to the caller. One waiter leaving ends its own wait
// with a cancellation, while the run goes on and its note is stored for the next request.
TEST_F(PrepNoteStore, AWaiterThatGivesUpDoesNotStopTheGeneration)
{
    script.gated = true;
    const Meeting m = meeting();
    const Async::CancelToken waiter;
    auto outcome = start(m, false, waiter);
    QuorvantaTest::drainEvents();
    waiter.cancel();
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_TRUE(isCancellation(outcome->error));
    EXPECT_FALSE(script.tokens.at(0).isCancelled());
    release();
    // The request's outcome is already settled, so the end of the run has to be read from the
    // service.
    ASSERT_TRUE(spinUntil([&] { return service->runningCount() == 0; }));
    EXPECT_EQ(service->anyCached(m.id)->text, "note 1");
}

TEST_F(PrepNoteStore, TheFileIsOwnerOnlyAndReaderNotesReachTheGenerator)
{
    const Meeting m = meeting();
    await(service->note(m, false, QStringLiteral("Bring the Q2 numbers")));
    EXPECT_EQ(script.readerNotes.at(0), QStringLiteral("Bring the Q2 numbers"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask strips the file type bits; what remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new service reads back exactly what was written.
    const PrepNote stored = *service->anyCached(m.id);
    service = make();
    EXPECT_EQ(service->anyCached(m.id), stored);
}

// A failed read differs from a missing file: there may be notes in it that could not be seen, so
// writing would lose them. The new note then lives in memory only.
TEST_F(PrepNoteStore, AnUnreadableFileIsNeverOverwritten)
{
    const QByteArray original = R"({"primary|x":{"meetingID":"primary|x"}})";
    dir.write(PrepNoteService::fileName, original);
    // The replacement reader applies to the whole process, so it is taken out again below before
    // other tests read files.
    StoredJSON::setFileReaderForTesting([](const QString &) {
        return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::failed, {}, EACCES};
    });
    const Meeting m = meeting();
    const PrepNote made = await(service->note(m, false, std::nullopt));
    StoredJSON::setFileReaderForTesting({});
    EXPECT_EQ(service->cached(m, clock->now()), made); // kept in memory
    EXPECT_EQ(dir.read(PrepNoteService::fileName), original);
}

TEST_F(PrepNoteStore, AnUndecodableFileIsSetAsideAndReadsAsEmpty)
{
    const Meeting m = meeting();
    PrepNote broken = noteFor(m, "x", clock->now());
    QJsonObject object = broken.toJSON();
    // One missing key in one note makes the whole file undecodable. Unlike a file that cannot be
    // read, it is moved out of the way, so the next note can start a new file.
    object.remove("warnings");
    dir.write(PrepNoteService::fileName, QJsonDocument(QJsonObject{{m.id, object}}).toJson());
    EXPECT_EQ(service->anyCached(m.id), std::nullopt);
    EXPECT_FALSE(dir.exists(PrepNoteService::fileName));
    await(service->note(m, false, std::nullopt));
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(fileObject().keys(), QStringList{m.id});
}

// Memory holds the notes asked for lately; the others stay in the file and
// come back whole when asked for, and every write keeps them.
TEST_F(PrepNoteStore, ANoteNotAskedForInAnHourLeavesMemoryButNotTheStore)
{
    const Meeting a = meeting(QStringLiteral("primary|a"));
    const Meeting b = meeting(QStringLiteral("primary|b"));
    const Meeting c = meeting(QStringLiteral("primary|c"));
    // The day before the meetings, so that the notes are offered all along.
    clock->set(kst(3, 9, 9));
    const PrepNote noteA = await(service->note(a, false, std::nullopt));
    const PrepNote noteB = await(service->note(b, false, std::nullopt));

    // One second past the time a note is held unasked. Storing the note for `c` then lets `a` and
    // `b` go from memory, leaving one note there and three in the store.
    clock->advance(std::chrono::seconds(PrepNoteService::holdSeconds + 1));
    await(service->note(c, false, std::nullopt));
    EXPECT_EQ(service->cachedCount(), 1);
    EXPECT_EQ(service->storedCount(), 3);
    EXPECT_EQ(fileObject().keys(), (QStringList{a.id, b.id, c.id}));

    // Read back as it was stored; people attached to it are written beside the others.
    EXPECT_EQ(service->cached(a, clock->now()), noteA);
    AttendeeBrief brief;
    brief.email = "dana@partner.test";
    service->storePeople({brief}, a);
    const QJsonObject file = fileObject();
    EXPECT_EQ(file.keys(), (QStringList{a.id, b.id, c.id}));
    EXPECT_TRUE(file.value(a.id).toObject().contains("people"));
    // Note `b` was not in memory when `a` was rewritten with its people, so its entry had to be
    // carried over from the file unchanged.
    EXPECT_EQ(PrepNote::fromJSON(JSONReader(file.value(b.id), {})), noteB);

    // A later service reads everything back.
    service = make();
    EXPECT_EQ(service->anyCached(b.id), noteB);
    EXPECT_EQ(service->cachedPeople(a), std::optional<std::vector<AttendeeBrief>>(std::vector<AttendeeBrief>{brief}));
}

TEST_F(PrepNoteStore, ADayOfNotesComesBackFromTheFileInOneRead)
{
    clock->set(kst(3, 9, 9));
    std::vector<Meeting> day;
    for (int i = 0; i < 4; ++i) {
        day.push_back(meeting(QStringLiteral("primary|m%1").arg(i)));
        await(service->note(day.back(), false, std::nullopt));
    }
    // Shares its id with the first meeting of the day but ends 15 minutes later, so its version
    // does not fit the stored note.
    Meeting moved = meeting(QStringLiteral("primary|m0"));
    moved.end = moved.end.addSecs(900);
    clock->advance(std::chrono::seconds(PrepNoteService::holdSeconds + 1));
    // With no meetings to fetch, the call still lets go of notes held too long, which empties
    // memory for the count below.
    service->prefetch({});
    EXPECT_EQ(service->cachedCount(), 0);

    int reads = 0;
    // Behaves like an ordinary reader, apart from telling every open failure as a missing file,
    // and counts how often the service goes to disk.
    StoredJSON::setFileReaderForTesting([&reads](const QString &file) {
        ++reads;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::missing, {}, 0};
        return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::ok, f.readAll(), 0};
    });
    service->prefetch(day);
    EXPECT_EQ(reads, 1);
    for (const Meeting &m : day)
        EXPECT_TRUE(service->cached(m, clock->now()));
    // A changed meeting's old note is not read for it.
    clock->advance(std::chrono::seconds(PrepNoteService::holdSeconds + 1));
    // The held notes have run out again, and the version known for `m0` does not match, so the
    // service can tell without opening the file that there is nothing to fetch: the count stays at
    // one.
    service->prefetch({moved});
    StoredJSON::setFileReaderForTesting({});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(service->cachedCount(), 0);
}

TEST_F(PrepNoteStore, NotesStayInMemoryWhileTheFileCannotBeWritten)
{
    const Meeting a = meeting(QStringLiteral("primary|a"));
    const PrepNote noteA = await(service->note(a, false, std::nullopt));
    // A directory in the file's place: every write fails.
    QFile::remove(path);
    // `mkpath` makes the file's own path a directory with another one inside, so it is not empty
    // and cannot be removed as an empty one either.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocked")));
    clock->advance(std::chrono::seconds(PrepNoteService::holdSeconds + 1));
    await(service->note(meeting(QStringLiteral("primary|b")), false, std::nullopt));
    // Note `a` is past its hold time, but letting it go would lose it while the file is out of
    // reach, so it stays beside `b`.
    EXPECT_EQ(service->cachedCount(), 2);
    EXPECT_EQ(service->anyCached(a.id), noteA);

    // Once a write succeeds, both are on file.
    ASSERT_TRUE(QDir(path).removeRecursively());
    // The next store writes the notes that earlier writes failed to save together with its own,
    // with no separate retry.
    await(service->note(meeting(QStringLiteral("primary|c")), false, std::nullopt));
    EXPECT_EQ(fileObject().keys(), (QStringList{a.id, QStringLiteral("primary|b"), QStringLiteral("primary|c")}));
}

} // namespace PrepNoteServiceTestCases
