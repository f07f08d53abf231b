// Account switches, sign-outs, sign-ins and midnight as transitions: whatever
// runs while the model moves from one account (or day) to the next, nothing
// of the old one reaches the new one, and no edit of the current account is
// lost. The model runs for real against the fake calendar servers (one per
// account: the calendar answered is the one the sign-in holds when the
// request goes out, as with a real token), the real search index and prep-note
// service, and a fake clock.

#include "AppModelPrepFixture.h"
#include "AppModelSearchPeer.h"

#include "App/StoredBriefs.h"
#include "Services/Search/SearchModel.h"
#include "Support/DayKey.h"
#include "Support/Log.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <random>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace AppModelTransitionTestCases {

using namespace AppTest;

namespace {

// The mark of an account is tied to its address: `second` reads and writes "beta" titles, while
// markOf() and deps() treat another address as "alpha". A third account would need its own mark
// and its own server.
const QString first = me;
const QString second = QStringLiteral("lee@elsewhere.test");

// The word that every record of an account carries (its meeting titles).
QString markOf(const std::optional<QString> &account)
{
    // Signed out, the mark is empty and equals neither "alpha" nor "beta", so expectClean() then
    // searches for leftovers of both accounts.
    if (!account)
        return QString();
    // Case is ignored, so an address that comes back with other capitals still finds its mark.
    return account->compare(second, Qt::CaseInsensitive) == 0 ? QStringLiteral("beta") : QStringLiteral("alpha");
}

// Two meetings a day for five days: one just after midnight, one in the morning.
QJsonArray eventsOf(const QString &mark)
{
    // The title carries the mark, the time of day and the date: "alpha-late-2" is alpha's meeting
    // at 10:05 on 2 March. Tests find a meeting by that title and tell its day by the ending. The
    // days run to 6 March because the midnight operation can move the clock to 4 March, and
    // meetings must still lie ahead then.
    QJsonArray out;
    for (int day = 2; day <= 6; ++day) {
        out.append(event(mark + QStringLiteral("-early-") + QString::number(day), kst(3, day, 0, 5)));
        out.append(event(mark + QStringLiteral("-late-") + QString::number(day), kst(3, day, 10, 5)));
    }
    return out;
}

QCoro::Task<PrepNote> noteFor(Meeting meeting, std::optional<QString> readerNotes)
{
    // The reader's notes are copied into the text. An edit such as "Ask alpha about point 0." that
    // leaked into a later note would therefore bring its account's mark along, where leftovers()
    // finds it.
    PrepNote out;
    out.meetingID = meeting.id;
    out.version = PrepNoteService::noteVersion(meeting);
    out.text = QStringLiteral("Prep for ") + meeting.title + QStringLiteral(". ") + readerNotes.value_or(QString());
    out.generatedAt = QDateTime::currentDateTimeUtc();
    co_return out;
}

// A daily brief that names the meetings it was made from.
QCoro::Task<MorningBriefService::Generated> briefFrom(QDateTime day, std::vector<Meeting> meetings)
{
    // The titles go into the summary so that a brief can be traced to its meetings, both by
    // account (the mark) and by day (the "-2" or "-3" ending).
    QStringList titles;
    for (const auto &meeting : meetings)
        titles.append(meeting.title);
    MorningBriefService::Generated out;
    // The key is cut in Seoul's zone. Midnight of 3 March there is still 15:00 of 2 March in UTC,
    // so a key cut in UTC would file the brief under the wrong day, and the lookup of "2026-03-03"
    // would miss it.
    out.brief.day = DayKey::of(day, seoul());
    out.brief.summary = QStringLiteral("Brief of ") + titles.join(QStringLiteral(", "));
    out.brief.sources = std::vector<DailyBrief::Source>{};
    out.brief.generatedAt = day;
    co_return out;
}

// Runs one model against two calendar servers whose titles carry "alpha" or "beta", performs
// operations on it, then searches the places where it keeps data for the wrong mark. The order is
// make() or rebuild(), signIn(), the operations, settleAll(), and then the checks. Checking before
// settleAll() would read files and index rows while writes are still queued.
class Transitions : public AppModelTest {
protected:
    // The order of the values matters: nameOf() uses them as indexes into its table of names, and
    // the permutation test sorts by them. A new operation needs a name at the same place there and
    // a case in apply().
    enum class Op { refresh, switchAccount, signOut, signIn, noteEdit, tick, midnight };

    // One saved note edit that may have to survive. `position` is the index of the edit's own
    // operation in `ops`, so stillExpected() looks at the operations after it and not at the ones
    // before.
    struct Edit {
        QString account;
        QString meetingID;
        QString sentence;
        size_t position = 0;
    };

    void SetUp() override
    {
        AppModelTest::SetUp();
        // Tests that call make() without rebuild() keep their files directly in the test's folder,
        // and fileText() and indexRows() read from `root` in both cases.
        root = dir.path();
        // The context is dropped, so this generator doesn't notice a cancellation. Keeping a note
        // of the old account out is left to the model and the service.
        makeNote = [](Meeting meeting, std::optional<QString> readerNotes, Async::Context) {
            return noteFor(std::move(meeting), std::move(readerNotes));
        };
        ai->client = true;
        // With 0 minutes the brief is wanted from midnight on. The midnight test relies on it: at
        // 00:00:10 on 3 March it already expects that day's brief.
        defaults->set(AppSettings::Key::briefMinutesAfterMidnight, 0);
        google.setEvents("primary", eventsOf(QStringLiteral("alpha")));
        other.setEvents("primary", eventsOf(QStringLiteral("beta")));
        // At 09:40 the 10:05 meeting is 25 minutes away, outside the automatic prep window of 15
        // minutes that opens at 09:50. No automatic note of it exists yet, and a test brings it
        // into the window by moving the clock to 09:55.
        clock->set(kst(3, 2, 9, 40));
    }

    void TearDown() override
    {
        // Work still under way uses the model, the index and the folder, so it must end before the
        // base class takes them down. A test that failed before make() has no model to settle.
        if (model)
            settleAll();
        AppModelTest::TearDown();
    }

    AppModel::Dependencies deps() override
    {
        AppModel::Dependencies d = AppModelTest::deps();
        // The folder is copied into the dependencies here, so `root` must be set before make();
        // changing it later would move the checks but not the model.
        d.supportDirectory = root;
        d.calendar = [this](QDateTime from, QDateTime to, bool all, Async::CancelToken token) {
            // The server is chosen inside the call, not when the model is made. A refresh that
            // starts before a switch and sends its request after it therefore gets the new
            // account's calendar. Without an address, alpha's server answers.
            FakeGoogleServer &server = account->address && *account->address == second ? other : google;
            return CalendarService(server.calendarBase(), GoogleAPI::Client(tokens.provider(), apiClock),
                                   [] { return std::optional<QString>(me); }, zone)
                .fetch(std::move(from), std::move(to), all, Async::Context(std::move(token)));
        };
        d.briefBuilder = [](QDateTime day, std::vector<Meeting> meetings, MorningBriefService::PrepTexts,
                            Async::Context) { return briefFrom(std::move(day), std::move(meetings)); };
        return d;
    }

    // A fresh world for one run: its own support folder, settings, index,
    // prep notes and account, the clock back at 09:40 on the first day.
    void rebuild(int run)
    {
        // The old model is settled and destroyed before the settings, index and account it works
        // with are replaced below. Settling must come first, while its suspended work can still
        // finish on those objects.
        if (model) {
            settleAll();
            model.reset();
        }
        // Writes queued by the old model may outlast it. They are waited for before the folder
        // changes, so that none is still running when the next run starts.
        AppModel::waitForFileWrites();
        drainEvents();
        // Closed by hand because the index is shared: replacing this pointer closes nothing as
        // long as another owner holds one.
        searchIndex->close();
        // The number must differ for each run within a test. A repeated one would open the files
        // of the earlier run and count its rows as leftovers.
        root = dir.filePath(QStringLiteral("run-%1").arg(run));
        QDir().mkpath(root);
        defaults = std::make_unique<UserDefaults>(QDir(root).filePath("settings.conf"));
        AppSettings::registerDefaults(*defaults);
        // The settings object is new, so what SetUp() wrote is gone and has to be written again.
        // The servers hold events for the primary calendar, and the others aren't asked for.
        defaults->set(AppSettings::Key::calendarAllCalendars, false);
        defaults->set(AppSettings::Key::briefMinutesAfterMidnight, 0);
        searchIndex = std::make_shared<SearchIndex>(QDir(root).filePath("search.sqlite"), clock);
        prepNotes = std::make_unique<PrepNoteService>(QDir(root).filePath("prepnotes.json"), generator(),
                                                      PrepNoteService::AccountSource{}, clock, zone);
        account = std::make_shared<FakeGoogleAccount>();
        clock->set(kst(3, 2, 9, 40));
        midnights = 0;
        edits.clear();
        ops.clear();
        // Last, because deps() hands `root` to the model and the model must start with the new
        // services, account and clock time.
        make();
    }

    void signIn(const QString &email)
    {
        // The credential is what the next sign-in will return, so it has to be in place before the
        // sign-in starts. On return the account's first refresh has ended and its meetings can be
        // read.
        account->nextCredential = FakeGoogleAccount::credential(email);
        model->signInWithGoogle();
        settleAll();
    }

    // Until nothing runs: no refresh, sign-in or transition, every file and
    // index write queued so far done, and what they woke run too.
    void settleAll()
    {
        // One round isn't enough: a finished file or index write can resume work that starts a
        // refresh or queues another write. Each round first waits for the model to be idle, then
        // for the writes, then runs what those woke.
        for (int round = 0; round < 3; ++round) {
            // A timeout here is a fatal failure, but it leaves only this function and the caller
            // goes on. Callers that need a loaded calendar assert it themselves.
            ASSERT_TRUE(spinUntil([this] {
                return !model->isRefreshing() && !model->isGoogleSigningIn() && !model->isInAccountTransition();
            }));
            drainEvents();
            AppModel::waitForFileWrites();
            // The empty request asks for no dates. It is awaited because its answer comes after
            // the index writes queued before it.
            await(searchIndex->noteDates({}));
            drainEvents();
        }
    }

    std::optional<Meeting> shown(const QString &title) const
    {
        // The meeting is returned as a copy, so a test can still use it after a switch has
        // replaced the model's list.
        for (const auto &meeting : model->meetings())
            if (meeting.title == title)
                return meeting;
        return std::nullopt;
    }

    QString fileText(const QString &name) const
    {
        // A file that can't be opened reads as empty text. For leftovers() a missing file holds no
        // mark; for an expected edit it counts as not saved.
        QFile in(QDir(root).filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(in.readAll());
    }

    // The index rows (id, title, body) as stored in the file.
    QStringList indexRows() const
    {
        // Reads the database file through a connection of its own instead of asking the index, so
        // it sees what was really stored. A missing file or table gives an empty list.
        QStringList rows;
        sqlite3 *db = nullptr;
        const QByteArray path = QDir(root).filePath("search.sqlite").toUtf8();
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite can hand out a connection even when opening fails, and that one must be
            // closed too. Closing a null one does nothing.
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id || ' ' || title || ' ' || body FROM docs", -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        }
        // The statement must go before the connection: sqlite3_close() refuses while a statement
        // is still open. If preparing failed, the statement is null and this does nothing.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // Every place where the model keeps something of an account that holds `mark`.
    QStringList leftovers(const QString &mark) const
    {
        // Collects each find with the place it was made instead of stopping at the first. Tests
        // compare the list with an empty one, so a failure prints where the data stayed. A new
        // place where the model keeps account data has to be added here, or a leak into it goes
        // unnoticed.
        QStringList found;
        for (const char *name : {"schedule.json", "notes.json", "prepnotes.json"})
            if (fileText(QString::fromLatin1(name)).contains(mark))
                found.append(QString::fromLatin1(name));
        for (const auto &row : indexRows())
            if (row.contains(mark))
                found.append(QStringLiteral("index: ") + row);
        // The stored briefs are searched as raw text, so a mark in whatever field counts, not just
        // one in the summary.
        if (const auto stored = defaults->value(StoredBriefs::key))
            if (QString::fromUtf8(stored->toByteArray()).contains(mark))
                found.append(QStringLiteral("setting brief.today"));
        const auto titles = [&](const char *what, const std::vector<Meeting> &list) {
            for (const auto &meeting : list)
                if (meeting.title.contains(mark))
                    found.append(QString::fromLatin1(what) + QStringLiteral(": ") + meeting.title);
        };
        titles("meetings", model->meetings());
        titles("allMeetings", model->allMeetings());
        titles("soonAfterMidnight", model->soonAfterMidnight());
        titles("dayMeetings", model->dayMeetings());
        // The key is searched as well as the text, so an entry still being made or failed is found
        // by its meeting's id. The note is read only once the entry is known to be ready.
        for (auto it = model->prep().cbegin(); it != model->prep().cend(); ++it)
            if (it.key().contains(mark) || (it->isReady() && it->note()->text.contains(mark)))
                found.append(QStringLiteral("prep: ") + it.key());
        for (const auto &edit : model->noteEdits())
            if (edit.meetingTitle.contains(mark) || edit.text.contains(mark))
                found.append(QStringLiteral("edit: ") + edit.meetingID);
        for (const auto &brief : model->briefsByDay())
            if (brief.summary.value_or(QString()).contains(mark))
                found.append(QStringLiteral("brief: ") + brief.day);
        for (auto it = model->personBriefs().cbegin(); it != model->personBriefs().cend(); ++it)
            for (const auto &row : *it)
                if (row.brief.summary.value_or(QString()).contains(mark))
                    found.append(QStringLiteral("people brief: ") + it.key());
        for (const auto &warning : model->travelWarnings())
            if (warning.fromTitle.contains(mark))
                found.append(QStringLiteral("travel: ") + warning.fromTitle);
        if (const auto &answer = model->searchAnswer())
            if (answer->text.value_or(QString()).contains(mark) || answer->error.value_or(QString()).contains(mark))
                found.append(QStringLiteral("search answer: ") + answer->question);
        return found;
    }

    // Nothing of any account but the current one anywhere, the model and the
    // sign-in agree on the account, and every edit still expected is kept.
    void expectClean(const std::string &where)
    {
        // Signed out, `current` is empty whatever address the model still reports, and both marks
        // then count as foreign.
        const std::optional<QString> current = model->isGoogleSignedIn() ? model->googleEmail() : std::nullopt;
        EXPECT_EQ(model->isGoogleSignedIn(), account->signedIn) << where;
        if (model->isGoogleSignedIn()) {
            EXPECT_EQ(model->googleEmail(), account->address) << where;
            // The stored reference is made from the lower-cased address, so the expected one is
            // lowered the same way.
            EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(current->toLower())) << where;
        }
        // Signed in as `second`, the current mark is "beta" and only "alpha" is searched for;
        // signed out, the two are searched for in turn.
        for (const QString &mark : {QStringLiteral("alpha"), QStringLiteral("beta")})
            if (mark != markOf(current))
                EXPECT_EQ(leftovers(mark), QStringList()) << where << " holds " << mark.toStdString();
        const QString notes = fileText(QStringLiteral("notes.json"));
        for (const auto &edit : edits) {
            if (!stillExpected(edit, current))
                continue;
            // The edit is checked twice, in the model's memory and in notes.json, because one can
            // be right while the other is not: an edit shown but not written would be lost at the
            // next start.
            const auto kept = model->noteEdits().constFind(edit.meetingID);
            EXPECT_TRUE(kept != model->noteEdits().cend() && kept->text.contains(edit.sentence))
                << where << " lost " << edit.sentence.toStdString();
            EXPECT_TRUE(notes.contains(edit.sentence)) << where << " did not save " << edit.sentence.toStdString();
        }
    }

    // An edit stays expected while its account is the current one and no
    // operation after it could have moved to another account.
    bool stillExpected(const Edit &edit, const std::optional<QString> &current) const
    {
        // Signed out, or with another account current, the edit should be gone, and the search for
        // marks covers that.
        if (current != edit.account)
            return false;
        // Being back on the same account isn't enough. With the operations edit, sign-out,
        // sign-in, the account at the end is the edit's own, but the sign-out between wiped its
        // data, so the edit is no longer expected. The same holds for a switch away and back.
        // Signing in again with the edit's own address leaves it expected.
        for (size_t i = edit.position + 1; i < ops.size(); ++i) {
            if (ops[i].first == Op::signOut)
                return false;
            if ((ops[i].first == Op::switchAccount || ops[i].first == Op::signIn) && ops[i].second != edit.account)
                return false;
        }
        return true;
    }

    void apply(Op op)
    {
        // Stays empty for operations that sign nobody in. It is stored with the operation so that
        // stillExpected() knows which account was asked for.
        QString credential;
        switch (op) {
        case Op::refresh:
            // Started and not awaited, so the next operation can arrive while the refresh is
            // suspended.
            Async::startVoid(model->refresh());
            break;
        case Op::switchAccount:
        case Op::signIn: {
            // A switch goes to the account that was not asked for last: from `first`, two switches
            // ask for `second` and then `first`. `lastAccount` follows the requests, not what the
            // model shows, because an earlier sign-in may still be under way. The local name hides
            // the server of the same name.
            const bool other = op == Op::switchAccount && lastAccount == first;
            credential = op == Op::switchAccount ? (other ? second : first) : lastAccount;
            lastAccount = credential;
            account->nextCredential = FakeGoogleAccount::credential(credential);
            model->signInWithGoogle();
            break;
        }
        case Op::signOut:
            model->signOutGoogle();
            break;
        case Op::noteEdit:
            // An edit is made only at rest, with an account and a meeting on show. During a
            // transition the meeting belongs to the account being left and the edit should not
            // survive, which has a test of its own. Otherwise the operation is recorded but does
            // nothing.
            if (model->isGoogleSignedIn() && !model->isInAccountTransition() && !model->meetings().empty()) {
                const Meeting meeting = model->meetings().front();
                // The sentence names the account, so an edit that reaches the other one is found
                // by its mark.
                const QString sentence =
                    QStringLiteral("Ask %1 about point %2.").arg(markOf(model->googleEmail())).arg(edits.size());
                model->saveNote(meeting, QStringLiteral("Base."), QStringLiteral("Base.\n\n") + sentence);
                // The new text of a meeting replaces its earlier edit.
                std::erase_if(edits, [&](const Edit &earlier) { return earlier.meetingID == meeting.id; });
                // The size of `ops` is the index this operation gets when it is appended below.
                edits.push_back(Edit{*model->googleEmail(), meeting.id, sentence, ops.size()});
            }
            break;
        case Op::tick:
            model->tick();
            break;
        case Op::midnight:
            // At most two midnights count, which keeps the clock on 4 March at the latest, with
            // meetings left in the calendar. A third leaves the clock alone. The clock jumps; the
            // tick at the end of a run sees the new day at the latest.
            if (midnights < 2) {
                ++midnights;
                clock->set(kst(3, 2 + midnights, 0, 0, 10));
            }
            break;
        }
        ops.emplace_back(op, credential);
    }

    // One run: first signed in, the operations back to back (with or without
    // letting suspended work go on between them), then everything settled
    // and one more tick.
    void runSchedule(const std::vector<Op> &schedule, const std::vector<bool> &drains, const std::string &name)
    {
        // Set before the operations because the first switch is worked out from it: a run starts
        // on `first`, so that switch asks for `second`.
        lastAccount = first;
        signIn(first);
        ASSERT_FALSE(model->meetings().empty()) << name;
        ops.clear();
        for (size_t i = 0; i < schedule.size(); ++i) {
            apply(schedule[i]);
            // `drains` needs an entry for each operation. Where it is false, the next operation
            // comes before the suspended work has gone on; where it is true, that work first gets
            // as far as it can.
            if (drains[i])
                drainEvents();
        }
        settleAll();
        // The tick lets the model see a midnight that only moved the clock. What it starts, such
        // as loading the new day, has to settle too before the check.
        model->tick();
        settleAll();
        expectClean(name);
    }

    static std::string nameOf(const std::vector<Op> &schedule)
    {
        // Indexed by the value of Op, so the names stand in the order of that enum.
        static const char *names[] = {"refresh", "switch", "sign-out", "sign-in", "edit", "tick", "midnight"};
        std::string out;
        for (const Op op : schedule)
            out += std::string(out.empty() ? "" : " ") + names[int(op)];
        return out;
    }

    QString root;
    // The calendar of `second`; `google` is that of `first`.
    FakeGoogleServer other;
    QString lastAccount = first;
    int midnights = 0;
    std::vector<Edit> edits;
    // The operations of the run in order, each with the address it asked for, or an empty one.
    std::vector<std::pair<Op, QString>> ops;
};

TEST_F(Transitions, ATickDuringTheSwitchWipeMakesNoNoteOfTheOldAccount)
{
    // The meeting comes due for automatic prep at the very moment its account is being wiped. A
    // tick that ignored the transition would make a note after the wipe had passed the notes, and
    // it would stay.
    make();
    signIn(first);
    const auto board = shown(QStringLiteral("alpha-late-2"));
    ASSERT_TRUE(board);
    model->saveNote(*board, QStringLiteral("Base."), QStringLiteral("Base.\n\nAsk alpha about the budget."));

    account->nextCredential = FakeGoogleAccount::credential(second);
    model->signInWithGoogle();
    // The wipe waits for the index now; the old meeting comes within the
    // automatic prep window.
    clock->set(kst(3, 2, 9, 55));
    // At 09:55 the 10:05 meeting is ten minutes away. No event is drained since the sign-in call,
    // so this tick falls into the transition.
    model->tick();
    settleAll();

    EXPECT_EQ(model->googleEmail(), second);
    // The service is asked directly as well as the model: a note could lie in its cache without
    // being shown.
    EXPECT_FALSE(prepNotes->anyCached(board->id).has_value());
    EXPECT_FALSE(model->prep().contains(board->id));
    EXPECT_EQ(leftovers(QStringLiteral("alpha")), QStringList());
}

TEST_F(Transitions, ANoteEditDuringTheWipeNeverReachesTheNextAccount)
{
    // Both ways to leave an account wipe its data, and the late edit has to be dropped in both.
    const struct {
        const char *name;
        bool signOut;
    } cases[] = {{"switch", false}, {"sign-out", true}};
    int run = 0;
    for (const auto &c : cases) {
        rebuild(run++);
        signIn(first);
        const auto board = shown(QStringLiteral("alpha-late-2"));
        ASSERT_TRUE(board) << c.name;
        if (c.signOut) {
            model->signOutGoogle();
        } else {
            account->nextCredential = FakeGoogleAccount::credential(second);
            model->signInWithGoogle();
        }
        // Called right after the transition began, with no event drained between and without the
        // guard that apply() has. A save accepted here could be written after the wipe.
        model->saveNote(*board, QStringLiteral("Base."), QStringLiteral("Base.\n\nAsk alpha privately."));
        settleAll();
        if (!c.signOut)
            EXPECT_EQ(model->googleEmail(), second) << c.name;
        EXPECT_EQ(leftovers(QStringLiteral("alpha")), QStringList()) << c.name;
        EXPECT_TRUE(model->noteEdits().isEmpty()) << c.name;
    }
}

TEST_F(Transitions, TheSecondStepOfAnIndexWriteNeverLandsAfterASignOutsWipe)
{
    make();
    signIn(first);
    // A day load's write: the day's stale meetings removed, then the day upserted.
    const QDateTime day = kst(3, 3, 0);
    // The write is started and not awaited, and the sign-out follows at once, so its second step
    // is still to come when the wipe begins. Landing after the wipe, it would put "alpha-tomorrow"
    // back.
    AppModelSearchPeer::index(*model, {meeting(QStringLiteral("alpha-tomorrow"), kst(3, 3, 10))},
                              std::make_pair(day, kst(3, 4, 0)));
    model->signOutGoogle();
    settleAll();
    // The index must be wholly empty, since nobody is signed in.
    EXPECT_EQ(indexRows(), QStringList());
}

TEST_F(Transitions, ASignInDuringTheSignOutWipeWaitsForItAndStays)
{
    make();
    signIn(first);
    // Keeps the second sign-in open until release(), so the counts can be checked while the
    // browser is still waiting. It is set after the first sign-in, which has to run through.
    account->hold = true;
    account->nextCredential = FakeGoogleAccount::credential(second);
    model->signOutGoogle();
    model->signInWithGoogle();
    // The browser opens once the sign-out, its wipe and its last step are done.
    ASSERT_TRUE(spinUntil([this] { return account->signIns == 2; }));
    EXPECT_EQ(account->signOuts, 1);
    account->release();
    settleAll();

    EXPECT_TRUE(model->isGoogleSignedIn());
    EXPECT_TRUE(account->signedIn);
    EXPECT_EQ(account->address, second);
    EXPECT_EQ(model->googleEmail(), second);
    // Still one: the sign-out that came first must not run again, or end late, and take the new
    // account with it.
    EXPECT_EQ(account->signOuts, 1);
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(second));
}

TEST_F(Transitions, ASignInStoppedWhileItWaitsForTheSignOutNeverOpensTheBrowser)
{
    const struct {
        const char *name;
        bool signOutAgain;
    } cases[] = {{"cancelled", false}, {"signed out again", true}};
    int run = 0;
    for (const auto &c : cases) {
        rebuild(run++);
        signIn(first);
        // Drops the events of the first sign-in, so the count below covers this case alone.
        log.clear();
        model->signOutGoogle();
        model->signInWithGoogle();
        if (c.signOutAgain)
            model->signOutGoogle();
        else
            model->cancelGoogleSignIn();
        settleAll();

        // Still the one sign-in from the start: the second was stopped in the queue and never
        // reached the account.
        EXPECT_EQ(account->signIns, 1) << c.name;
        EXPECT_FALSE(model->isGoogleSignedIn()) << c.name;
        EXPECT_FALSE(account->signedIn) << c.name;
        // Stopping a sign-in is the user's choice and must not show as an error.
        EXPECT_EQ(model->googleSignInError(), std::nullopt) << c.name;
        log.flushed();
        EXPECT_EQ(log.withEvent("google.sign_in_cancelled").size(), 1u) << c.name;
        EXPECT_EQ(leftovers(QStringLiteral("alpha")), QStringList()) << c.name;
    }
}

TEST_F(Transitions, ASignOutWhileTheBrowserIsOpenEndsTheSignInAndWins)
{
    make();
    signIn(first);
    account->hold = true;
    account->nextCredential = FakeGoogleAccount::credential(second);
    model->signInWithGoogle();
    // The sign-out has to come after the browser opened. Any earlier, it would stop a sign-in that
    // is still waiting, which is the case above.
    ASSERT_TRUE(spinUntil([this] { return account->signIns == 2; }));
    model->signOutGoogle();
    settleAll();

    EXPECT_FALSE(model->isGoogleSignedIn());
    EXPECT_FALSE(account->signedIn);
    EXPECT_EQ(account->cancels, 1);
    // The reference to the last account is removed, not just left at the old value.
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::accountLastRefKey));
    EXPECT_EQ(leftovers(QStringLiteral("alpha")), QStringList());
}

TEST_F(Transitions, ARefreshBegunBeforeMidnightNeverPublishesTheDayBefore)
{
    // Set before make(), so that the model starts on 2 March, ten seconds before midnight.
    clock->set(kst(3, 2, 23, 59, 50));
    make();
    signIn(first);
    ASSERT_TRUE(shown(QStringLiteral("alpha-late-2")));

    Async::startVoid(model->refresh());
    // The fetch of the first day is on its way when the day ends.
    clock->set(kst(3, 3, 0, 0, 10));
    // Settled before the tick, so the answer for 2 March arrives while the clock already says 3
    // March and the refresh itself has to notice. The tick after it then brings the new day.
    settleAll();
    model->tick();
    settleAll();

    for (const auto &meeting : model->meetings())
        EXPECT_TRUE(meeting.title.endsWith(QStringLiteral("-3"))) << meeting.title.toStdString();
    // The loop above also passes on an empty list, so a meeting of the new day has to be there.
    EXPECT_TRUE(shown(QStringLiteral("alpha-late-3")));
    // Today's brief is made from today's meetings only.
    ASSERT_TRUE(model->briefsByDay().contains(QStringLiteral("2026-03-03")));
    const QString summary = model->briefsByDay().value(QStringLiteral("2026-03-03")).summary.value_or(QString());
    EXPECT_FALSE(summary.contains(QStringLiteral("-2"))) << summary.toStdString();
    log.flushed();
    const auto discarded = log.withEvent("refresh.discarded");
    // Exactly one refresh was thrown away, and because of the day: with another reason the test
    // would pass without having met its case.
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0].fields->value("reason"), "day_changed");
}

TEST_F(Transitions, EveryOrderOfRefreshSwitchSignOutAndMidnight)
{
    std::vector<Op> order{Op::refresh, Op::switchAccount, Op::signOut, Op::midnight};
    // std::next_permutation() visits all orders only from the sorted one. Four operations have 4 x
    // 3 x 2 x 1 = 24 orders, which the count at the end confirms.
    std::sort(order.begin(), order.end());
    int run = 0;
    do {
        rebuild(run++);
        // No draining, so each operation meets the one before it as little advanced as possible.
        runSchedule(order, std::vector<bool>(order.size(), false), nameOf(order));
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(run, 24);
}

TEST_F(Transitions, SeededSchedulesLeaveNothingOfAnotherAccountAndLoseNoEdit)
{
    constexpr int schedules = 24;
    constexpr std::array<Op, 7> kinds{Op::refresh, Op::switchAccount, Op::signOut, Op::signIn,
                                      Op::noteEdit, Op::tick,          Op::midnight};
    for (int seed = 1; seed <= schedules; ++seed) {
        // The seed makes a schedule repeatable with the same standard library. The distributions
        // may differ in another one, so the name of a run lists its operations besides the seed.
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> kind(0, kinds.size() - 1);
        std::uniform_int_distribution<int> length(4, 10);
        std::bernoulli_distribution drain(0.5);
        std::vector<Op> schedule;
        std::vector<bool> drains;
        // The length, 4 to 10, is drawn once, and each round draws one operation and one drain, so
        // both lists have the same size as runSchedule() needs.
        for (int i = length(random); i > 0; --i) {
            schedule.push_back(kinds[kind(random)]);
            drains.push_back(drain(random));
        }
        rebuild(100 + seed);
        runSchedule(schedule, drains, "seed " + std::to_string(seed) + ": " + nameOf(schedule));
        // Stops at the first failing schedule, so the output shows that one alone.
        if (HasFailure())
            break;
    }
}

// ---- Work in flight ----

// Each kind of an account's work held where its answer comes from, while the
// account is switched away, signed out, or switched away and back; then the
// answers come, as a server's answer already on its way comes whatever
// cancelled the work meanwhile. What the held work makes is marked "stale".
class MidFlight : public Transitions {
protected:
    // The values are indexes into `workNames` in the test, where `none` has the empty name.
    enum class Work { none, refresh, prepNote, peopleBriefs, dailyBrief, searchAnswer, travel };
    enum class Move { switchAway, signOut, switchBack };

    void SetUp() override
    {
        // The base class sets its own note generator and calendars, so it must run before they are
        // replaced here.
        Transitions::SetUp();
        makeNote = [this](Meeting meeting, std::optional<QString> readerNotes, Async::Context) {
            return heldNote(this, std::move(meeting), std::move(readerNotes));
        };
        google.setEvents("primary", dayOf(QStringLiteral("alpha"), first));
        other.setEvents("primary", dayOf(QStringLiteral("beta"), second));
    }

    AppModel::Dependencies deps() override
    {
        AppModel::Dependencies d = Transitions::deps();
        // The fakes are plain lambdas that call static coroutines with `this` as an argument.
        // Arguments are copied into the coroutine and last as long as it does; the captures of a
        // lambda that is itself a coroutine would end with the lambda, while the work is still
        // held.
        d.briefBuilder = [this](QDateTime day, std::vector<Meeting> meetings, MorningBriefService::PrepTexts,
                                Async::Context) { return heldDailyBrief(this, std::move(day), std::move(meetings)); };
        d.kavriClient = [this]() -> std::optional<KavriClient> { return rig.client; };
        d.prepReader = [this](Meeting) { return readerOf(this); };
        d.attendeeBrief = [this](Attendee attendee, Meeting meeting, PrepNoteReader, QString, bool, KavriClient,
                                 Async::Context) { return heldPersonBrief(this, std::move(attendee), std::move(meeting)); };
        d.searchModel = [this]() -> std::shared_ptr<SearchModel> { return std::make_shared<HeldAnswers>(this); };
        d.travelBuilder = [this](std::vector<Meeting> meetings) { return heldTravel(this, std::move(meetings)); };
        return d;
    }

    // Two meetings in person ten minutes apart on each of three days, with a colleague.
    static QJsonArray dayOf(const QString &mark, const QString &self)
    {
        const QJsonArray attendees{QJsonObject{{"email", self}, {"self", true}, {"responseStatus", "accepted"}},
                                   QJsonObject{{"email", "kim@partner.test"}, {"responseStatus", "accepted"}}};
        QJsonArray out;
        for (int day = 2; day <= 4; ++day) {
            // The first meeting ends at 11:00 and the next starts at 11:10 at another place, which
            // gives travel something to warn about. The mark is in the location too, and the
            // colleague gives the people briefs someone to describe.
            out.append(event(mark + QStringLiteral("-one-") + QString::number(day), kst(3, day, 10), 60,
                             {{"location", mark + QStringLiteral(" Office North")}, {"attendees", attendees}}));
            out.append(event(mark + QStringLiteral("-two-") + QString::number(day), kst(3, day, 11, 10), 50,
                             {{"location", mark + QStringLiteral(" Office South")}, {"attendees", attendees}}));
        }
        return out;
    }

    // Waits while this kind of work is held; tells whether the work began before the move.
    static QCoro::Task<bool> pass(MidFlight *test, Work work)
    {
        // Read before the wait, because `moved` has changed by the time the gate opens. Work that
        // began before the move keeps "stale" although it ends long after it.
        const bool early = !test->moved;
        // Other kinds of work go straight on, so one run holds back a single kind.
        if (test->holding == work) {
            // Not the work's own token: the answer comes whatever cancelled the work.
            const Async::CancelToken anyway;
            co_await test->gate.pass(anyway);
        }
        co_return early;
    }
    static QString made(bool early) { return early ? QStringLiteral("stale") : QStringLiteral("fresh"); }

    static QCoro::Task<PrepNote> heldNote(MidFlight *test, Meeting meeting, std::optional<QString> readerNotes)
    {
        const bool early = co_await pass(test, Work::prepNote);
        PrepNote out;
        out.meetingID = meeting.id;
        out.version = PrepNoteService::noteVersion(meeting);
        out.text = made(early) + QStringLiteral(" prep for ") + meeting.title + QStringLiteral(". ") +
                   readerNotes.value_or(QString());
        out.generatedAt = test->clock->now();
        co_return out;
    }

    static QCoro::Task<MorningBriefService::Generated> heldDailyBrief(MidFlight *test, QDateTime day,
                                                                      std::vector<Meeting> meetings)
    {
        const bool early = co_await pass(test, Work::dailyBrief);
        auto building = briefFrom(std::move(day), std::move(meetings));
        MorningBriefService::Generated out = co_await std::move(building);
        out.brief.summary = made(early) + QLatin1Char(' ') + out.brief.summary.value_or(QString());
        co_return out;
    }

    static QCoro::Task<PrepNoteReader> readerOf(MidFlight *test)
    {
        PrepNoteReader reader;
        // The model may be missing, as between two runs, and the reader then has no address.
        reader.email = test->model ? test->model->googleEmail() : std::nullopt;
        co_return reader;
    }

    static QCoro::Task<AttendeeBrief> heldPersonBrief(MidFlight *test, Attendee attendee, Meeting meeting)
    {
        const bool early = co_await pass(test, Work::peopleBriefs);
        AttendeeBrief out;
        out.email = attendee.email;
        out.name = attendee.email;
        out.summary = made(early) + QStringLiteral(" brief for ") + meeting.title;
        co_return out;
    }

    static QCoro::Task<std::map<QString, TravelWarning>> heldTravel(MidFlight *test, std::vector<Meeting> meetings)
    {
        const bool early = co_await pass(test, Work::travel);
        std::map<QString, TravelWarning> out;
        // With "alpha-one-2" and "alpha-two-2", the warning is filed under the id of the second
        // and names the first as the place to come from. Fewer than two meetings give no warning.
        if (meetings.size() >= 2)
            out.emplace(meetings[1].id, TravelWarning{made(early) + QLatin1Char(' ') + meetings[0].title, 30, 10, true});
        co_return out;
    }

    class HeldAnswers final : public SearchModel {
    public:
        explicit HeldAnswers(MidFlight *test) : m_test(test) {}
        QCoro::Task<QString> complete(QString, QString user, int, double, bool, Async::Context) override
        {
            // The waiting is done in a static coroutine that takes the test and not this object,
            // so an answer can still arrive after the model has let go of its search model.
            return answer(m_test, std::move(user));
        }

    private:
        static QCoro::Task<QString> answer(MidFlight *test, QString user)
        {
            const bool early = co_await pass(test, Work::searchAnswer);
            // The account is read from the prompt itself, so the answer carries the mark of the
            // data it was asked about, not of the account current when it arrives.
            co_return made(early) + QStringLiteral(" answer about ") +
                (user.contains(QStringLiteral("beta")) ? QStringLiteral("beta") : QStringLiteral("alpha")) +
                QStringLiteral(" [1].");
        }
        MidFlight *m_test;
    };

    std::optional<Meeting> firstShown() const
    {
        if (model->meetings().empty())
            return std::nullopt;
        return model->meetings().front();
    }

    // Starts the work and waits until it is held.
    void start(Work work, const std::string &name)
    {
        switch (work) {
        case Work::none:
            return;
        case Work::refresh:
            // The refresh is held at the server and not at the gate, so it has its own wait and
            // returns before the one at the end.
            google.holdNext(primaryEvents);
            Async::startVoid(model->refresh());
            ASSERT_TRUE(spinUntil([this] { return google.heldCount() == 1; })) << name;
            return;
        case Work::travel:
            // Begun by the sign-in's refresh.
            break;
        case Work::prepNote:
            ASSERT_TRUE(firstShown()) << name;
            model->generatePrep(*firstShown(), true, false, false);
            break;
        case Work::peopleBriefs:
            ASSERT_TRUE(firstShown()) << name;
            model->ensurePersonBriefs(*firstShown());
            break;
        case Work::dailyBrief:
            // Asks for the brief of 3 March while the clock is on 2 March. A false result would
            // mean that nothing began and there is nothing to hold.
            ASSERT_TRUE(model->generateBrief(kst(3, 3, 9), model->meetings(), false)) << name;
            break;
        case Work::searchAnswer:
            model->updateSearch(QStringLiteral("alpha"));
            // The search waits out its pause on the fake clock, so that has to be moved by hand.
            // The question is asked only once there are hits for it to rest on.
            clock->advance(AppModel::searchDebounce);
            ASSERT_TRUE(spinUntil([this] { return !model->isSearching(); })) << name;
            ASSERT_FALSE(model->searchHits().isEmpty()) << name;
            model->askKavri();
            break;
        }
        // Someone waiting at the gate proves that the work is really under way; moving sooner
        // could find it not yet begun. A failure leaves only this method, so the caller has to ask
        // for it.
        ASSERT_TRUE(spinUntil([this] { return gate.waiting > 0; })) << name;
    }

    void move(Move how, const std::string &name)
    {
        // Set before the operation, so that whatever the move itself starts counts as "fresh".
        moved = true;
        switch (how) {
        case Move::signOut:
            model->signOutGoogle();
            break;
        case Move::switchAway:
        case Move::switchBack:
            account->nextCredential = FakeGoogleAccount::credential(second);
            model->signInWithGoogle();
            if (how == Move::switchAway)
                break;
            // The second account must really be shown before the way back begins. Otherwise the
            // two sign-ins could merge into one that never left `first`, and the old work would
            // rightly stay.
            ASSERT_TRUE(spinUntil([this] { return model->googleEmail() == second && !model->isGoogleSigningIn(); }))
                << name;
            account->nextCredential = FakeGoogleAccount::credential(first);
            model->signInWithGoogle();
            break;
        }
    }

    // The kind of work that stops at the gate, or none.
    Work holding = Work::none;
    bool moved = false;
    Gate gate;
    AITestRig rig;
};

TEST_F(MidFlight, NothingTheOldAccountHadInFlightLandsAfterASwitchASignOutOrASwitchBack)
{
    const Work works[] = {Work::refresh, Work::prepNote, Work::peopleBriefs,
                          Work::dailyBrief, Work::searchAnswer, Work::travel};
    // The first name is empty because `works` leaves out `none`, whose value is 0.
    const char *workNames[] = {"", "refresh", "prep note", "people briefs", "daily brief", "search answer", "travel"};
    const struct {
        Move how;
        const char *name;
        std::optional<QString> ends; // the account shown at the end
    } moves[] = {{Move::switchAway, "switch", second}, {Move::signOut, "sign-out", std::nullopt},
                 {Move::switchBack, "switch and back", first}};
    int run = 200;
    for (const Work work : works) {
        for (const auto &m : moves) {
            const std::string name = std::string(workNames[int(work)]) + ", " + m.name;
            rebuild(run++);
            // Set before the sign-in, because the travel work starts during it and has to be both
            // held and counted as begun before the move.
            holding = work;
            moved = false;
            // Travel is started by the sign-in's own refresh, so its gate is closed from the
            // start. For the other kinds it stays open until the sign-in is done, or work of that
            // kind begun along the way would be held too early.
            gate.open = work != Work::travel;
            signIn(first);
            gate.open = false;
            ASSERT_FALSE(model->meetings().empty()) << name;
            start(work, name);
            // The assertions in start() end only start(). Going on would move the account with
            // nothing held and prove nothing.
            if (HasFatalFailure())
                return;
            move(m.how, name);
            // The next account's day is shown without waiting for the old account's answer.
            if (m.ends) {
                const QString mark = markOf(m.ends);
                EXPECT_TRUE(spinUntil([&] { return !model->isInAccountTransition() && model->googleEmail() == m.ends &&
                                                   firstShown() && firstShown()->title.startsWith(mark); },
                                      std::chrono::seconds(5)))
                    << name;
            }
            // Only now, with the next account on show, do the old answers come in, which is the
            // moment they could do harm. Both holds are released, whichever of them this kind of
            // work used.
            gate.release();
            google.release();
            settleAll();
            model->tick();
            settleAll();

            EXPECT_EQ(model->googleEmail(), m.ends) << name;
            expectClean(name);
            // Needed besides expectClean(): after a switch back the account is `first` again and
            // "alpha" is allowed, so only "stale" tells an answer from before the move from one
            // made since.
            EXPECT_EQ(leftovers(QStringLiteral("stale")), QStringList()) << name;
            // Nothing cancelled shows as a failure of the account now shown.
            EXPECT_EQ(model->errorMessage(), std::nullopt) << name;
            EXPECT_EQ(model->googleSignInError(), std::nullopt) << name;
            for (auto it = model->prep().cbegin(); it != model->prep().cend(); ++it)
                EXPECT_FALSE(it->isFailed()) << name << " " << it.key().toStdString();
            // Old work that was cancelled must not leave a failure behind either, be it on a note,
            // on a regeneration or on the search answer below.
            EXPECT_TRUE(model->regenerateFailures().isEmpty()) << name;
            if (const auto &answer = model->searchAnswer())
                EXPECT_EQ(answer->error, std::nullopt) << name;
        }
    }
}

} // namespace

} // namespace AppModelTransitionTestCases
