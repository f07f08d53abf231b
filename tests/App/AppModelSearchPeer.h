#pragma once

// What the search, travel and daily-brief tests share: the private hooks of
// the model they drive, scripted brief and travel builders that answer when
// the test says so, and a fixture that builds the model with them.

#include "AppModelFixture.h"

#include "App/StoredBriefs.h"
#include "Services/Search/KavriSearchModel.h"

#include "testkit/AITestRig.h"

#include <deque>

// The private operations the tests call (declared a friend of the model).
struct AppModelSearchPeer {
    static void index(AppModel &model, const std::vector<Meeting> &meetings,
                      const std::optional<std::pair<QDateTime, QDateTime>> &window)
    {
        model.index(meetings, window);
    }
    static void indexNotes(AppModel &model, const QStringList &ids) { model.indexNotes(ids); }
    static void setNoteEdits(AppModel &model, QMap<QString, NoteEdit> edits) { model.m_noteEdits = std::move(edits); }
    static void loadStoredBrief(AppModel &model) { model.loadStoredBrief(); }
    static void cancelDailyBriefs(AppModel &model) { model.cancelDailyBriefs(); }
    static void forgetBriefs(AppModel &model) { model.forgetBriefs(); }
    static void cancelTravelChecks(AppModel &model) { model.cancelTravelChecks(); }
    static void forgetTravelWarnings(AppModel &model) { model.forgetTravelWarnings(); }
    static void setMeetings(AppModel &model, std::vector<Meeting> meetings) { model.setMeetings(std::move(meetings)); }
    static const std::optional<QDateTime> &briefRetryAfter(const AppModel &model) { return model.m_briefRetryAfter; }
};

namespace AppTest {

// A result the test hands over later: the builder waits on it.
template <typename T>
class Pending {
public:
    bool isDone() const { return m_value.has_value(); }
    void finish(T value)
    {
        m_value = std::move(value);
        m_notifier.fire();
    }
    static QCoro::Task<T> wait(std::shared_ptr<Pending> self)
    {
        if (!self->m_value)
            co_await qCoro(&self->m_notifier, &Async::Notifier::fired);
        co_return *self->m_value;
    }

private:
    std::optional<T> m_value;
    Async::Notifier m_notifier;
};

// A brief builder that records every request and answers each when the test finishes it.
class ScriptedBriefs {
public:
    struct Call {
        QDateTime day;
        std::vector<Meeting> meetings;
        MorningBriefService::PrepTexts prepTexts;
        Async::Context context;
        std::shared_ptr<Pending<MorningBriefService::Generated>> answer;
    };

    AppModel::Dependencies::BriefBuilder builder()
    {
        return [this](QDateTime day, std::vector<Meeting> meetings, MorningBriefService::PrepTexts prepTexts,
                      Async::Context context) {
            auto answer = std::make_shared<Pending<MorningBriefService::Generated>>();
            if (!immediate.empty()) {
                answer->finish(immediate.front());
                immediate.pop_front();
            }
            calls.push_back(Call{day, std::move(meetings), std::move(prepTexts), context, answer});
            return Pending<MorningBriefService::Generated>::wait(answer);
        };
    }

    // Answers the last request.
    void finish(MorningBriefService::Generated generated)
    {
        ASSERT_FALSE(calls.empty());
        calls.back().answer->finish(std::move(generated));
        drainEvents();
    }

    std::vector<Call> calls;
    // Answers given at once, in order, before any waiting.
    std::deque<MorningBriefService::Generated> immediate;
};

// A travel builder that records every list and answers each when the test finishes it.
class ScriptedTravel {
public:
    using Warnings = std::map<QString, TravelWarning>;
    struct Call {
        std::vector<Meeting> meetings;
        std::shared_ptr<Pending<Warnings>> answer;
    };

    AppModel::Dependencies::TravelBuilder builder()
    {
        return [this](std::vector<Meeting> meetings) {
            auto answer = std::make_shared<Pending<Warnings>>();
            calls.push_back(Call{std::move(meetings), answer});
            return Pending<Warnings>::wait(answer);
        };
    }
    void finish(size_t call, Warnings warnings)
    {
        ASSERT_LT(call, calls.size());
        calls[call].answer->finish(std::move(warnings));
        drainEvents();
    }

    std::vector<Call> calls;
};

inline DailyBrief dailyBrief(const QString &day, std::optional<QString> summary = QStringLiteral("A calm day."))
{
    DailyBrief brief;
    brief.day = day;
    brief.generatedAt = QDateTime(QDate(2026, 3, 1), QTime(22, 0), Qt::UTC);
    brief.summary = std::move(summary);
    if (brief.summary) {
        brief.focus = {DailyBrief::Focus{QStringLiteral("Numbers for Kim")},
                       DailyBrief::Focus{QStringLiteral("Book a car")}};
        brief.sources = std::vector<DailyBrief::Source>{};
    }
    brief.stats.count = 1;
    return brief;
}

inline MorningBriefService::Generated generated(const QString &day,
                                                std::optional<MorningBriefService::EmptyReason> empty = std::nullopt)
{
    return {dailyBrief(day, empty ? std::nullopt : std::make_optional(QStringLiteral("A calm day."))), empty};
}

// A meeting of the model's own kind, built directly.
inline Meeting meeting(const QString &id, const QDateTime &start, int minutes = 30,
                       std::optional<QString> location = std::nullopt)
{
    Meeting m;
    m.id = QStringLiteral("primary|") + id;
    m.eventID = id;
    m.calendarID = QStringLiteral("primary");
    m.title = id;
    m.start = start;
    m.end = start.addSecs(minutes * 60);
    m.location = std::move(location);
    return m;
}

class OrchestrationTest : public AppModelTest {
protected:
    AppModel::Dependencies deps() override
    {
        AppModel::Dependencies d = AppModelTest::deps();
        d.briefBuilder = briefs.builder();
        d.travelBuilder = travel.builder();
        d.searchModel = [this]() -> std::shared_ptr<SearchModel> {
            if (!aiConfigured)
                return nullptr;
            return std::make_shared<KavriSearchModel>(rig.client);
        };
        d.systemQuiet = [this] { return quiet; };
        return d;
    }
    void TearDown() override
    {
        AppModelTest::TearDown();
        // Builders still waiting end now; their runs find the model gone.
        for (auto &call : briefs.calls)
            if (!call.answer->isDone())
                call.answer->finish(generated(QStringLiteral("2026-01-01")));
        for (auto &call : travel.calls)
            if (!call.answer->isDone())
                call.answer->finish({});
        drainEvents();
    }
    std::vector<Log::Entry> logged(const QString &event)
    {
        log.flushed();
        return log.withEvent(event);
    }
    static QString field(const Log::Entry &entry, const QString &key)
    {
        return entry.fields ? entry.fields->value(key) : QString();
    }

    ScriptedBriefs briefs;
    ScriptedTravel travel;
    AITestRig rig;
    bool aiConfigured = true;
    bool quiet = false;
};

} // namespace AppTest
