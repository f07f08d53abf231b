// A meeting's prep-note card in each of its states, and its people and
// sources sections open and folded.
#include "ViewCatalogue.h"

#include "MeetingFixtures.h"
#include "testkit/FakeClock.h"

#include "App/AppModel.h"
#include "Platform/BrowserOpener.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/UserDefaults.h"
#include "Views/Meeting/Prep/PeopleBriefList.h"
#include "Views/Meeting/Prep/PersonBriefRow.h"
#include "Views/Meeting/Prep/PrepNoteCard.h"
#include "Views/Meeting/Prep/SinceLastView.h"
#include "Views/Meeting/Prep/SourceRow.h"
#include "Views/Meeting/Prep/SourcesList.h"
#include "Views/Shared/DisclosureHeader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QTimeZone>

#include <list>

using ViewCatalogue::hovered;
using ViewCatalogue::text;

namespace {
// Every view of both families in addPrepCard gets this width, so lines wrap at the same place
// whichever fixture is drawn.
constexpr int prepCardWidth = 360;

// Opens nothing: the harness never starts a browser.
class NoBrowser final : public BrowserOpener {
public:
    // Reports success, so a caller that checks the result takes the link as opened.
    bool open(const QUrl &) override { return true; }
};

// A model of the fixtures' own (settings, notes and index in a temporary
// folder), never started: the card only reads its edits and failures. With
// `notesWritable` false a folder stands where notes.json goes, as on a full
// disk: every edit stays unsaved.
AppModel *makeModel(bool notesWritable)
{
    // The folders outlive the models, which the whole run shares, and are
    // removed when the program ends.
    static std::list<QTemporaryDir> folders;
    // Each call gets a folder of its own. A std::list never moves its elements when another is
    // added, so this pointer and the paths taken from it stay good after the second model is made.
    QTemporaryDir *dir = &folders.emplace_back();
    auto *defaults = new UserDefaults(dir->filePath(QStringLiteral("settings.conf")));
    auto *notes = new PrepNoteService(dir->filePath(QStringLiteral("prepnotes.json")));
    // Creating the inner folder "kept" makes notes.json a folder that is not empty, so no file can
    // be written under that name or renamed over it. Only that name is blocked: settings.conf,
    // prepnotes.json and search.sqlite in the same folder are unaffected.
    if (!notesWritable)
        QDir(dir->path()).mkpath(QStringLiteral("notes.json/kept"));
    AppModel::Dependencies d;
    d.defaults = defaults;
    d.supportDirectory = dir->path();
    d.searchIndex = std::make_shared<SearchIndex>(dir->filePath(QStringLiteral("search.sqlite")));
    d.prepNotes = notes;
    // The time of an edit, shown on the card, is the fixtures' fixed time.
    d.clock = std::make_shared<QuorvantaTest::FakeClock>(MeetingFixtures::now());
    // Nothing here deletes the model: model() and unsavedModel() each keep theirs in a static
    // pointer until the program ends.
    return new AppModel(std::move(d));
}

// The model is built on the first call and then shared by all the cards that card() makes. Edits
// saved through it stay for the rest of the run, so fixtures whose notes must not mix need
// meetings with different ids.
AppModel &model()
{
    static AppModel *shared = makeModel(true);
    return *shared;
}

// Kept apart from model(), so that the failing saves of one fixture can't show up on the other
// cards.
AppModel &unsavedModel()
{
    static AppModel *shared = makeModel(false);
    return *shared;
}

// The fixtures' fixed "now", so that the times a card shows are the same in every run.
QDateTime now()
{
    return MeetingFixtures::now();
}

// Builds a meeting that starts 30 minutes after the fixed now and lasts 30 minutes: with now at
// 9:00 it runs from 9:30 to 10:00. Only the id differs between fixtures, and it is what keeps an
// edit with its own card, so give each new card fixture an id not yet used here.
Meeting meeting(const char *id)
{
    Meeting m;
    m.id = QStringLiteral("fixture|") + QString::fromUtf8(id);
    m.title = text("Q3 hiring plan", "3분기 채용 계획");
    m.start = now().addSecs(1800);
    m.end = m.start.addSecs(1800);
    return m;
}

QString prepNoteText()
{
    return text("Goal: agree the Q3 hiring plan.\nOpen points: two backend roles and the design lead.\n"
                "Dana asked for salary bands before the meeting.",
                "목표: 3분기 채용 계획 합의.\n미결 사항: 백엔드 두 자리와 디자인 리드.\n"
                "다나가 회의 전에 급여 범위를 요청함.");
}

// The title is given in both languages, while the id is the same in both and also ends the link's
// path. With `link` false the url stays empty, which gives a source that has nothing to open.
PrepSource source(const char *id, PrepSource::Kind kind, const char *title, const char *korean, bool link = true)
{
    PrepSource s;
    s.id = QString::fromUtf8(id);
    s.kind = kind;
    s.title = text(title, korean);
    if (link)
        s.url = QUrl(QStringLiteral("https://example.com/") + s.id);
    return s;
}

// Three emails and two Slack messages, covering a long title and, in e-3, a source without a link.
// note() states these counts by hand, and the email-only view takes the first two entries by
// index, so a change of number or order here must be carried over to both.
std::vector<PrepSource> sources()
{
    return {source("e-1", PrepSource::Kind::email, "Re: salary bands for backend roles", "회신: 백엔드 직군 급여 범위"),
            source("e-2", PrepSource::Kind::email, "Design lead shortlist and the interview loop for next week",
                   "디자인 리드 후보 명단과 다음 주 면접 일정"),
            source("e-3", PrepSource::Kind::email, "Budget freeze note", "예산 동결 안내", false),
            source("s-1", PrepSource::Kind::slack, "#hiring: who owns onboarding?", "#hiring: 온보딩 담당은?"),
            source("s-2", PrepSource::Kind::slack, "#finance: August numbers", "#finance: 8월 수치")};
}

// With `full` false the note has only its text, version and a generation time 20 minutes before
// now; the counts, sources, warnings and last-meeting part keep their defaults. The meeting id is
// copied from `m`, so note and card belong to the same meeting.
PrepNote note(const Meeting &m, bool full)
{
    PrepNote n;
    n.meetingID = m.id;
    n.version = QStringLiteral("fixture#p14");
    n.text = prepNoteText();
    n.generatedAt = now().addSecs(-1200);
    if (!full)
        return n;
    // These must equal the numbers of each kind in sources(), since nothing derives them from the
    // list.
    n.emailCount = 3;
    n.slackCount = 2;
    n.sources = sources();
    n.warnings = {text("Gmail access wasn't granted; sign in again to include email context.",
                       "Gmail 접근 권한이 없습니다. 메일 맥락을 포함하려면 다시 로그인하세요."),
                  text("Slack search failed.", "Slack 검색에 실패했습니다.")};
    // Counted back from the fixed now, one week, so the date shown doesn't depend on the day of
    // the run.
    n.sinceLast = PrepNote::SinceLast{now().addDays(-7),
                                      text("The team agreed to open one backend role now and the second in August.",
                                           "팀은 백엔드 한 자리는 지금, 두 번째 자리는 8월에 열기로 했습니다.")};
    return n;
}

// Null is allowed for `headline`, `summary` and `company`, and leaves the matching fields at their
// defaults. `koreanSummary` is read only when `summary` is given, so the two must be passed
// together; `name` and `email` are always read.
BriefItem person(const char *name, const char *email, bool external, const char *headline, const char *summary,
                 const char *koreanSummary, bool loading = false, const char *company = nullptr)
{
    BriefItem item;
    item.brief.name = ViewCatalogue::outside(QString::fromUtf8(name));
    item.brief.email = QString::fromUtf8(email);
    item.brief.isExternal = external;
    if (headline)
        item.brief.headline = ViewCatalogue::outside(QString::fromUtf8(headline));
    if (summary)
        item.brief.summary = text(summary, koreanSummary);
    // External people get 3 meetings and the others 12, so a list with both kinds shows two
    // different counts.
    item.brief.meetingsCount = external ? 3 : 12;
    item.brief.lastMeetingTitle = text("Hiring sync", "채용 싱크");
    item.brief.lastMeeting = now().addDays(-14);
    // The domain is set only along with the description, so a person has both or neither.
    if (company) {
        item.brief.companyAbout = ViewCatalogue::outside(QString::fromUtf8(company));
        item.brief.companyDomain = ViewCatalogue::outside(QStringLiteral("partner.example"));
    }
    item.isLoading = loading;
    return item;
}

// Returns the first `count` people, starting over when the six run out. The first three already
// differ most: a colleague, an external person with a company, and one still loading without a
// summary. A count of zero gives an empty list.
std::vector<BriefItem> team(int count)
{
    const std::vector<BriefItem> all = {
        person("Dana Kim", "dana@example.com", false, "Head of People", "Owns the salary bands; wants them agreed before any offer goes out this quarter.",
               "급여 범위를 담당하며, 이번 분기 제안 전에 합의되기를 원합니다."),
        person("Lee Partner", "lee@partner.example", true, "Recruiter, Partner Search", "Sent the design-lead shortlist.",
               "디자인 리드 후보 명단을 보냈습니다.", false, "A search firm for design and engineering leaders."),
        person("김서연", "seoyeon@example.kr", false, "Backend lead", nullptr, nullptr, true),
        person("Alex Chen", "alex@example.com", false, "Finance", "Tracks the August freeze.", "8월 동결을 챙깁니다."),
        person("Sam Ortiz", "sam@example.com", false, nullptr, "Referred a candidate.", "후보를 추천했습니다."),
        person("Mina Park", "mina@example.com", false, nullptr, nullptr, nullptr),
    };
    std::vector<BriefItem> out;
    for (int i = 0; i < count; ++i) {
        BriefItem item = all[size_t(i) % all.size()];
        // Repeated people get a new email, so no two entries of a list share one. For a count of
        // 12, indexes 0 to 5 keep theirs, while index 7 is a copy of entry 1 with an email that
        // starts with extra7.
        if (i >= int(all.size()))
            item.brief.email = QStringLiteral("extra%1@example.com").arg(i);
        out.push_back(item);
    }
    return out;
}

// Builds a card on the shared model, with callbacks that do nothing. An absent `state` means there
// is no prep state at all, which differs from loading or failed; an absent `people` likewise
// differs from an empty list.
PrepNoteCard *card(const Meeting &m, std::optional<PrepState> state, bool ai = true,
                   std::optional<std::vector<BriefItem>> people = std::nullopt)
{
    return new PrepNoteCard(model(), m, state, people, ai, [](bool) {}, [] {}, std::make_shared<NoBrowser>());
}

// The view as it stands once its section motion ends, with the fades' effects
// gone as the app drops them once they end (a row still under its effect is
// left out of a picture drawn off screen).
template <typename W>
W *settled(W *view)
{
    // Moving a forward animation to its full duration ends it at its final value. Those with
    // another loop count, such as endless ones, are left alone, because the end of one loop is no
    // resting state.
    for (QVariantAnimation *motion : view->template findChildren<QVariantAnimation *>())
        if (motion->loopCount() == 1)
            motion->setCurrentTime(motion->duration());
    // Ending an animation may leave queued calls, which would otherwise wait for an event loop.
    // They are delivered here, after all the animations have ended and before the view is drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return view;
}

// A user's edit of the meeting's note, stored in the fixtures' model.
void edit(const Meeting &m, const QString &base, const QString &added)
{
    // Saves the whole new text along with the text it started from. A base "A" with "B" added is
    // stored as two lines, A then B; an empty base gives just B, without a blank first line. Doing
    // it again for the same meeting passes the same full text, so repeated rendering doesn't pile
    // up lines.
    model().saveNote(m, base, base.isEmpty() ? added : base + QLatin1Char('\n') + added);
}
} // namespace

void addPrepCard(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family states{QStringLiteral("prep-card"), {}};
    // Each entry holds a function, not a widget: meetings, notes and texts are made when a view is
    // asked for, and made afresh each time. Calling text() out here instead would fix the language
    // at the moment the catalogue is built.
    states.views = {
        {QStringLiteral("not-configured"), [] { return card(meeting("nc"), std::nullopt, false); }, prepCardWidth},
        {QStringLiteral("no-note"), [] { return card(meeting("none"), std::nullopt); }, prepCardWidth},
        {QStringLiteral("no-note-with-edit"),
         [] {
             const Meeting m = meeting("none-edited");
             // The empty base stands for a meeting without a generated note. The edit is saved
             // before the card is built, so the card finds it in the model from the start.
             edit(m, QString(), text("Ask Dana for the bands.", "다나에게 급여 범위 요청하기."));
             return card(m, std::nullopt);
         },
         prepCardWidth},
        {QStringLiteral("loading"), [] { return card(meeting("loading"), PrepState::loading()); }, prepCardWidth},
        {QStringLiteral("failed"),
         [] {
             return card(meeting("failed"),
                         PrepState::failed(text("The AI service didn't answer. Check your connection.",
                                                "AI 서비스가 응답하지 않았습니다. 연결을 확인하세요.")));
         },
         prepCardWidth},
        {QStringLiteral("ready-plain"),
         [] {
             const Meeting m = meeting("plain");
             return card(m, PrepState::ready(note(m, false)));
         },
         prepCardWidth},
        {QStringLiteral("ready-full"),
         [] {
             const Meeting m = meeting("full");
             // The same note serves as the base of the edit and as the card's state, so the edit
             // starts from exactly the text that the card is given.
             const PrepNote n = note(m, true);
             edit(m, n.text, text("Mention the referral from Sam.", "샘의 추천 건 언급하기."));
             return card(m, PrepState::ready(n), true, team(3));
         },
         prepCardWidth},
        {QStringLiteral("ready-edit-unsaved"),
         [] {
             // card() and edit() are both tied to the shared model, so this fixture saves and
             // builds its card directly on the model that can't write its notes.
             const Meeting m = meeting("unsaved");
             const PrepNote n = note(m, false);
             unsavedModel().saveNote(m, n.text, n.text + QLatin1Char('\n') + text("Mention the referral from Sam.", "샘의 추천 건 언급하기."));
             return new PrepNoteCard(unsavedModel(), m, PrepState::ready(n), std::nullopt, true, [](bool) {}, [] {},
                                     std::make_shared<NoBrowser>());
         },
         prepCardWidth},
        {QStringLiteral("ready-open-sections"),
         [] {
             const Meeting m = meeting("open");
             PrepNoteCard *view = card(m, PrepState::ready(note(m, true)), true, team(12));
             // Both sections are opened first and settled afterwards, because settled() can only
             // end motions that have already begun.
             view->sources()->toggle();
             view->people()->toggle();
             return settled(view);
         },
         prepCardWidth},
    };
    families.append(states);

    ViewCatalogue::Family parts{QStringLiteral("prep-parts"), {}};
    parts.views = {
        {QStringLiteral("people-one"), [] { return new PeopleBriefList(team(1)); }, prepCardWidth},
        {QStringLiteral("people-two"), [] { return new PeopleBriefList(team(2)); }, prepCardWidth},
        {QStringLiteral("people-three-folded"), [] { return new PeopleBriefList(team(3)); }, prepCardWidth},
        {QStringLiteral("people-twelve-folded"), [] { return new PeopleBriefList(team(12)); }, prepCardWidth},
        {QStringLiteral("person-open"),
         [] {
             auto *list = new PeopleBriefList(team(2));
             // Opens both rows, which needs team() to return at least two people.
             list->rows().first()->click();
             list->rows().at(1)->click();
             return settled(list);
         },
         prepCardWidth},
        {QStringLiteral("person-hovered"),
         [] {
             auto *list = new PeopleBriefList(team(2));
             hovered(list->rows().first());
             return list;
         },
         prepCardWidth},
        {QStringLiteral("sources-open"),
         [] {
             auto *list = new SourcesList(sources(), std::make_shared<NoBrowser>());
             list->toggle();
             // The section is opened before its row is hovered, and settled() comes last, so it
             // also ends any one-shot motion that the hover starts. first() needs at least one
             // source in the list.
             hovered(list->rows()->findChildren<SourceRow *>().first());
             return settled(list);
         },
         prepCardWidth},
        {QStringLiteral("sources-email-only"),
         [] { return new SourcesList({sources()[0], sources()[1]}, std::make_shared<NoBrowser>()); }, prepCardWidth},
        {QStringLiteral("since-last"),
         [] {
             // A fixed moment in UTC, not counted from now() as in note().
             return new SinceLastView(PrepNote::SinceLast{
                 QDateTime(QDate(2026, 2, 23), QTime(15, 0), QTimeZone::utc()),
                 text("The team agreed to open one backend role now and the second in August, once the freeze lifts.",
                      "팀은 백엔드 한 자리는 지금, 두 번째 자리는 동결이 풀리는 8월에 열기로 했습니다.")});
         },
         prepCardWidth},
    };
    families.append(parts);
}
