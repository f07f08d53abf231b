/*
 * Builds the list of attendee briefs for a meeting and publishes it in m_personBriefs, keyed by
 * meeting id. startPersonBriefs registers a cancel token in m_personBriefTasks and launches
 * personBriefsIn, which awaits personBriefsRun and then removes the registration. The run takes
 * people from a cached note, or publishes base rows and lets concurrent children replace them one
 * by one. After a suspension the model may be gone, the run cancelled or the account changed, so
 * these are tested again before results are published.
 */
#include "App/AppModel.h"

#include "Auth/GoogleAuth.h"
#include "Services/AI/AttendeeBriefService.h"
#include "Services/AI/CompanySites.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/AI/PrepPrompt.h"
#include "Support/Log.h"

#include <algorithm>

// People briefs: a row per attendee at once from facts that need no language
// model, each replaced by its generated brief as it arrives, and the finished
// list stored with the meeting's prep note.

namespace {

// Used when m_deps.attendeeBrief is empty. Its parameters match that hook's, so the run calls
// either one through the same variable.
QCoro::Task<AttendeeBrief> standardBrief(Attendee attendee, Meeting meeting, PrepNoteReader reader, QString language,
                                         bool gmailAllowed, KavriClient kavri, Async::Context context)
{
    return AttendeeBriefService::brief(std::move(attendee), std::move(meeting), std::move(reader), std::move(language),
                                       gmailAllowed, std::move(kavri), std::move(context));
}

// The children of one brief task: how many are still running, and a signal
// when the last one ends.
struct BriefChildren {
    int running = 0;
    Async::Notifier allDone;
};

} // namespace

// An entry that exists, even an empty list, counts as done here, so a meeting without candidates
// is not looked up again each time.
void AppModel::ensurePersonBriefs(const Meeting &meeting)
{
    if (m_hasKavriKey && !m_personBriefs.contains(meeting.id))
        startPersonBriefs(meeting, false);
}

void AppModel::startPersonBriefs(const Meeting &meeting, bool force)
{
    if (m_accountTransition)
        return;
    if (!force) {
        // Unforced, rows already present are kept even while some are loading. An empty list does
        // not count here, so the run starts again.
        const auto rows = m_personBriefs.constFind(meeting.id);
        if (rows != m_personBriefs.cend() && !rows->empty())
            return;
    }
    if (const auto task = m_personBriefTasks.find(meeting.id); task != m_personBriefTasks.end())
        task->second.cancel();
    const Async::CancelToken token = m_lifetime.child();
    // Registered before the launch because a QCoro task runs at once up to its first suspension: a
    // run that ends there must find its entry to remove it.
    m_personBriefTasks[meeting.id] = token;
    Async::startVoid(personBriefsIn(QPointer<AppModel>(this), meeting, force, token, m_accountGeneration));
}

// Returns the briefs only when the whole list is complete: one loading row among three gives
// nullopt, as does a meeting with no entry. An empty list gives an empty vector, which is a
// finished result.
std::optional<std::vector<AttendeeBrief>> AppModel::finishedPersonBriefs(const QString &meetingID) const
{
    const auto rows = m_personBriefs.constFind(meetingID);
    if (rows == m_personBriefs.cend())
        return std::nullopt;
    std::vector<AttendeeBrief> out;
    for (const auto &row : *rows) {
        if (row.isLoading)
            return std::nullopt;
        out.push_back(row.brief);
    }
    return out;
}

QCoro::Task<void> AppModel::personBriefsIn(QPointer<AppModel> self, Meeting meeting, bool force,
                                           Async::CancelToken token, quint64 generation)
{
    // Copied first, since meeting is moved into the run on the next line and the id is needed
    // after it.
    const QString meetingID = meeting.id;
    auto run = personBriefsRun(self, std::move(meeting), force, token, generation);
    co_await std::move(run);
    if (self)
        self->finishPersonBriefTask(meetingID, token);
}

void AppModel::finishPersonBriefTask(const QString &meetingID, const Async::CancelToken &token)
{
    // A forced restart may have put a newer token under the same id. The cancelled run then finds
    // a token that is not its own and leaves the entry alone.
    if (const auto task = m_personBriefTasks.find(meetingID); task != m_personBriefTasks.end() && task->second == token)
        m_personBriefTasks.erase(task);
}

QCoro::Task<void> AppModel::personBriefsRun(QPointer<AppModel> self, Meeting meeting, bool force,
                                            Async::CancelToken token, quint64 generation)
{
    const QString op = QStringLiteral("people-") + Log::ref(meeting.id);
    // The op binding lasts for a single write, so it is never held across a co_await.
    const auto write = [&op](const QString &event, const Log::Fields &fields) {
        const Log::OpBinding binding(op);
        Log::shared().write(Log::Level::info, Log::Category::people, event, std::nullopt, fields);
    };

    // A stored note's people are shown without asking the model again.
    if (!force) {
        // Until the first co_await the code still runs inside startPersonBriefs, so self is not
        // tested before then.
        const auto note = self->m_deps.prepNotes->cached(meeting, self->m_deps.clock->now());
        if (note && note->people) {
            if (token.isCancelled())
                co_return;
            std::vector<BriefItem> rows;
            for (const auto &brief : *note->people)
                rows.push_back(BriefItem{brief, false});
            self->setPersonBriefs(meeting.id, std::move(rows));
            co_return;
        }
    }

    std::optional<KavriClient> client =
        self->m_deps.kavriClient ? self->m_deps.kavriClient() : KavriClient::fromSettings(*self->m_deps.defaults);
    // No rows are set on this path, so a later ensurePersonBriefs can try again.
    if (!client) {
        write(QStringLiteral("brief.skipped"),
              {{QStringLiteral("meeting"), Log::ref(meeting.id)}, {QStringLiteral("reason"), QStringLiteral("no_ai")}});
        co_return;
    }
    // The logged duration starts here and so covers the reader, the directory look-ups and the
    // wait for the children.
    const QDateTime started = self->m_deps.clock->now();
    const std::shared_ptr<Async::Clock> clock = self->m_deps.clock;

    PrepNoteReader reader;
    if (self->m_deps.prepReader) {
        auto reading = self->m_deps.prepReader(meeting);
        reader = co_await std::move(reading);
    } else {
        auto reading = PrepNoteService::reader(meeting);
        reader = co_await std::move(reading);
    }
    if (!self || token.isCancelled() || !self->generationHolds(generation))
        co_return;

    const std::vector<Attendee> people = AttendeeBriefService::candidates(meeting, reader.email);
    if (people.empty()) {
        // Publishing an empty list records that there is nobody to brief, which differs from
        // having no entry.
        self->setPersonBriefs(meeting.id, std::vector<BriefItem>{});
        co_return;
    }

    // The base rows: directory facts only, one look-up after another.
    PeopleDirectory *directory = self->m_deps.directory;
    std::vector<BriefItem> rows;
    for (const auto &attendee : people) {
        auto looking = directory->person(attendee.email);
        const std::optional<PeopleDirectory::Person> person = co_await std::move(looking);
        // Inside the loop only the model's life is tested. Cancellation and account are tested
        // once after it, before the rows are published together.
        if (!self)
            co_return;
        AttendeeBriefService::Context context;
        context.attendee = attendee;
        context.person = person;
        context.companyDomain = CompanySites::companyDomain(attendee.email, reader.email);
        context.isExternal = CompanySites::isExternal(attendee.email, reader.email);
        rows.push_back(BriefItem{AttendeeBriefService::baseBrief(context), true});
    }
    if (token.isCancelled() || !self->generationHolds(generation))
        co_return;
    // Must come before the children start, because a child only replaces a row it finds in the
    // published list.
    self->setPersonBriefs(meeting.id, std::move(rows));

    // Every attendee's brief at once; each replaces its row when it arrives.
    const QString language = PrepPrompt::language(meeting.title);
    const bool gmailAllowed = self->m_googleScopes.contains(GoogleAuth::gmailScope);
    decltype(self->m_deps.attendeeBrief) make = self->m_deps.attendeeBrief;
    if (!make)
        make = &standardBrief;
    const QString meetingID = meeting.id;
    const auto children = std::make_shared<BriefChildren>();
    // Set to the full count before any child starts. Counting up inside the loop could reach zero
    // early if a child ended at once.
    children->running = int(people.size());
    for (const auto &attendee : people) {
        auto child = make(attendee, meeting, reader, language, gmailAllowed, *client,
                          Async::Context(token.child(), op));
        Async::start<AttendeeBrief>(std::move(child), [self, token, meetingID, generation,
                                                       children](Async::Result<AttendeeBrief> result) {
            if (self && result.ok() && !token.isCancelled() && self->generationHolds(generation)) {
                const auto found = self->m_personBriefs.constFind(meetingID);
                if (found != self->m_personBriefs.cend()) {
                    // The list is read afresh for each result, since an older copy would undo the
                    // rows other children have replaced meanwhile.
                    std::vector<BriefItem> current = *found;
                    const auto row = std::find_if(current.begin(), current.end(), [&](const BriefItem &item) {
                        return item.brief.email == result.value->email;
                    });
                    if (row != current.end()) {
                        *row = BriefItem{*result.value, false};
                        self->setPersonBriefs(meetingID, std::move(current));
                    }
                }
            }
            // Counted down outside the condition, so failed, cancelled or outdated children count
            // too; otherwise the run would wait forever.
            if (--children->running == 0)
                children->allDone.fire();
        });
    }
    // If all children ended during the loop, the signal has already fired and waiting would never
    // return. The fresh token means cancelling the run does not cut this wait short; it ends with
    // the last child.
    if (children->running > 0)
        co_await Async::waitForSignal(&children->allDone, &Async::Notifier::fired, Async::CancelToken());
    if (!self)
        co_return;

    // Counted from the published list, so if a changed meeting had its rows removed, the log shows
    // zero people and cancelled as true.
    std::vector<AttendeeBrief> done;
    if (const auto found = self->m_personBriefs.constFind(meetingID); found != self->m_personBriefs.cend())
        for (const auto &row : *found)
            done.push_back(row.brief);
    const auto external = std::count_if(done.begin(), done.end(), [](const AttendeeBrief &b) { return b.isExternal; });
    const auto summarized =
        std::count_if(done.begin(), done.end(), [](const AttendeeBrief &b) { return b.summary.has_value(); });
    write(QStringLiteral("brief.done"), {{QStringLiteral("meeting"), Log::ref(meetingID)},
                                         {QStringLiteral("people"), qlonglong(done.size())},
                                         {QStringLiteral("external"), qlonglong(external)},
                                         {QStringLiteral("summarized"), qlonglong(summarized)},
                                         {QStringLiteral("ms"), started.msecsTo(clock->now())},
                                         {QStringLiteral("cancelled"), token.isCancelled()}});

    // prepSucceeded makes the same check when the note arrives, so the people are handed over
    // whichever finishes last. A row still loading prevents storing.
    if (!token.isCancelled() && self->generationHolds(generation))
        if (auto list = self->finishedPersonBriefs(meetingID))
            self->m_deps.prepNotes->storePeople(std::move(*list), meeting);
}
