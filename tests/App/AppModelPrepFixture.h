/*
 * Lets a test decide when and how each prep note generation ends. SetUp() points makeNote at
 * scripted(), which records the call, waits at the gate, then takes the next queued outcome or
 * falls back to a default note. makePrep() builds the model from prepDeps() and signs an account
 * in, so gate, outcomes and briefMaker feed that model. Tests then start runs, wait with
 * settlePrep() and read results through stateOf() and events().
 */
#pragma once

// The model with an AI service: prep notes made by a scripted generator that
// a test can hold and release, people briefs through the real attendee-brief
// service or a scripted one, and helpers to build meetings by hand.

#include "AppModelFixture.h"

#include "Services/AI/AttendeeBriefService.h"
#include "Services/AI/KavriError.h"
#include "Support/URLError.h"

#include "testkit/AITestRig.h"

#include <QFile>

#include <map>

namespace AppTest {

// A generation or brief a test holds until it releases it (or its token is cancelled).
class Gate {
public:
    // Tests open only once, so a waiter woken by release() goes on even if the gate has been
    // closed again by then.
    QCoro::Task<void> pass(Async::CancelToken token)
    {
        ++waiting;
        if (!open)
            co_await Async::waitForSignal(&notifier, &Async::Notifier::fired, token);
        --waiting;
    }
    void release()
    {
        // Set before the signal fires, so a run that arrives from now on doesn't wait for a signal
        // already gone. The gate stays open until a test closes it.
        open = true;
        notifier.fire();
    }

    bool open = true;
    int waiting = 0;
    Async::Notifier notifier;
};

class PrepModelTest : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        ai->client = true;
        makeNote = [this](Meeting meeting, std::optional<QString> readerNotes, Async::Context context) {
            return scripted(this, std::move(meeting), std::move(readerNotes), std::move(context));
        };
    }

    // What the scripted generator does for the next calls: a note text, or an error.
    struct Outcome {
        std::optional<QString> text;
        std::exception_ptr error;
    };

    // Static, with the test as a parameter: the coroutine frame holds its own copies of the
    // arguments and doesn't depend on the calling lambda's captures.
    static QCoro::Task<PrepNote> scripted(PrepModelTest *test, Meeting meeting, std::optional<QString> readerNotes,
                                          Async::Context context)
    {
        // Recorded before the gate, so a held run already counts.
        test->readerNotesSeen.push_back(readerNotes);
        ++test->generations;
        co_await test->gate.pass(context.token);
        Outcome outcome{QStringLiteral("Note for ") + meeting.title + QStringLiteral("."), nullptr};
        // Taken after the gate, so outcomes go to runs in the order they pass it, not the order
        // they started.
        if (!test->outcomes.empty()) {
            outcome = test->outcomes.front();
            test->outcomes.erase(test->outcomes.begin());
        }
        // Must come before text is dereferenced, because an error outcome carries no text.
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        PrepNote note;
        note.meetingID = meeting.id;
        note.version = PrepNoteService::noteVersion(meeting);
        note.text = *outcome.text;
        note.generatedAt = test->clock->now();
        co_return note;
    }

    AppModel::Dependencies prepDeps()
    {
        auto d = deps();
        // Asked on each call, so changing ai->client also affects a model already built.
        d.kavriClient = [this]() -> std::optional<KavriClient> {
            if (!ai->client)
                return std::nullopt;
            return rig.client;
        };
        d.prepReader = [](Meeting) -> QCoro::Task<PrepNoteReader> {
            return readerOf();
        };
        // Copied here, so a test must set briefMaker before makePrep().
        if (briefMaker)
            d.attendeeBrief = briefMaker;
        return d;
    }
    static QCoro::Task<PrepNoteReader> readerOf()
    {
        PrepNoteReader reader;
        reader.email = me;
        co_return reader;
    }

    AppModel &makePrep(const std::optional<QString> &email = me)
    {
        // The new model is built before the old one is destroyed; references from an earlier call
        // then dangle.
        model = std::make_unique<AppModel>(prepDeps());
        model->publishGoogleAccount(true, email, {});
        return *model;
    }

    // A timed meeting of the primary calendar, with attendees by address.
    Meeting meeting(const QString &eventID, const QDateTime &start, QStringList others = {}) const
    {
        Meeting m;
        m.eventID = eventID;
        m.calendarID = QStringLiteral("primary");
        m.id = QStringLiteral("primary|") + eventID;
        m.title = eventID;
        m.start = start;
        m.end = start.addSecs(1800);
        Attendee self;
        self.email = me;
        self.isSelf = true;
        // Without others the attendee list stays empty, rather than holding just the user.
        if (!others.isEmpty())
            m.attendees.push_back(self);
        for (const auto &address : others) {
            Attendee a;
            a.email = address;
            m.attendees.push_back(a);
        }
        return m;
    }

    // Waits until no generation of the meeting is loading.
    void settlePrep(const QString &meetingID)
    {
        // No state counts as settled, as do ready and failed. A timeout ends only this helper, not
        // the calling test.
        ASSERT_TRUE(spinUntil([&] {
            const auto state = model->prep().constFind(meetingID);
            return state == model->prep().cend() || !state->isLoading();
        }));
        drainEvents();
    }

    std::optional<PrepState> stateOf(const QString &meetingID) const
    {
        const auto it = model->prep().constFind(meetingID);
        if (it == model->prep().cend())
            return std::nullopt;
        return *it;
    }

    // The comma operator flushes the log first, then searches it.
    std::vector<Log::Entry> events(const QString &name) { return (log.flushed(), log.withEvent(name)); }

    static std::exception_ptr offline() { return std::make_exception_ptr(URLError(URLError::notConnectedToInternet)); }
    static std::exception_ptr serverError(int status)
    {
        return std::make_exception_ptr(KavriError::http(status, QStringLiteral("busy")));
    }

    AITestRig rig;
    Gate gate;
    std::vector<Outcome> outcomes;
    std::vector<std::optional<QString>> readerNotesSeen;
    int generations = 0;
    std::function<QCoro::Task<AttendeeBrief>(Attendee, Meeting, PrepNoteReader, QString, bool, KavriClient,
                                             Async::Context)>
        briefMaker;
};

} // namespace AppTest
