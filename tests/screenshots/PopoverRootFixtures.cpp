// The popup's root view (header, footer, the agenda's area, search and the
// notice line) over models of the fixtures' own, and the Google connect
// screen in each of its states.
#include "MeetingFixtures.h"
#include "ViewCatalogue.h"

#include "../testkit/AppModelViewPeer.h"

#include "App/AppModel.h"
#include "App/GoogleAccountSource.h"
#include "Auth/AuthError.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Google/CalendarFetch.h"
#include "Services/Search/SearchIndex.h"
#include "Support/Async.h"
#include "Support/UserDefaults.h"
#include "MeetingFixtures.h"
#include "../testkit/AppModelViewPeer.h"

#include "Presentation/PopoverViewState.h"
#include "Views/Editor/EditableNote.h"
#include "Views/Meeting/HeroCard.h"
#include "Views/Meeting/Prep/PrepNoteCard.h"
#include "Views/Popover/ConnectGoogleView.h"
#include "Views/Popover/MenuContentView.h"
#include "Views/Popover/PopoverAgenda.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimeZone>

#include <map>

using ViewCatalogue::text;

namespace {

// An account that is never signed in and whose browser sign-in never ends.
class WaitingGoogle final : public GoogleAccountSource {
public:
    QCoro::Task<void> load() override { co_return; }
    bool isSignedIn() const override { return false; }
    std::optional<QString> email() const override { return std::nullopt; }
    QSet<QString> scopes() const override { return {}; }
    QCoro::Task<GoogleCredential> signIn() override
    {
        // The coroutine is suspended for a day without blocking the thread, so a screen that
        // starts a sign-in stays in its waiting state. If the wait did end, the throw reports a
        // cancelled sign-in, and no credential is ever returned.
        co_await Async::sleep(std::chrono::hours(24));
        throw AuthError(AuthError::Kind::cancelled);
    }
    // Does nothing, so asking to cancel does not cut the wait short.
    void cancelSignIn() override {}
    QCoro::Task<void> signOut() override { co_return; }
};

// The models' folders lie in one folder, removed with all in it when the
// program ends: some models live until then.
const QTemporaryDir &allFolders()
{
    static const QTemporaryDir all;
    return all;
}

struct Folder {
    // QTemporaryDir replaces the X's with letters that make the name unique, so each model gets
    // its own folder. It is the first member because the others open paths in it and must be
    // destroyed before it.
    QTemporaryDir dir{allFolders().filePath(QStringLiteral("model-XXXXXX"))};
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
    std::shared_ptr<SearchIndex> index = std::make_shared<SearchIndex>(dir.filePath(QStringLiteral("search.sqlite")));
    PrepNoteService notes{dir.filePath(QStringLiteral("prepnotes.json"))};
};

QCoro::Task<CalendarFetch> emptyCalendar()
{
    // Finishes with a default CalendarFetch, which reads as a fetch that worked and found nothing.
    co_return CalendarFetch{};
}

// A model of its own folder, never started, whose calendar has no meetings.
// The folder goes with the model.
AppModel *newModel(std::function<void(AppModel::Dependencies &)> adjust = {})
{
    auto *folder = new Folder;
    AppModel::Dependencies d;
    // The model gets plain pointers to defaults and notes, so the folder has to live at least as
    // long as the model does.
    d.defaults = &folder->defaults;
    d.supportDirectory = folder->dir.path();
    d.searchIndex = folder->index;
    d.prepNotes = &folder->notes;
    d.google = std::make_shared<WaitingGoogle>();
    d.calendar = [](QDateTime, QDateTime, bool, Async::CancelToken) { return emptyCalendar(); };
    d.dayFetcher = [](QDateTime, QDateTime, std::optional<QString>, Async::CancelToken) { return emptyCalendar(); };
    // Runs after the defaults are in place and before the model is built, so a caller can replace
    // any of them. The test is needed because calling an empty std::function throws.
    if (adjust)
        adjust(d);
    auto *model = new AppModel(std::move(d));
    // QObject emits destroyed() from its own destructor, after AppModel's destructor and members
    // are finished, so nothing of the model still uses the folder when it is deleted.
    QObject::connect(model, &QObject::destroyed, [folder] { delete folder; });
    return model;
}

// Runs the event loop until the condition holds, so work started on this thread can go on. It
// gives up after 3 seconds and does not tell the caller which of the two happened.
void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One model is made on the first call and shared by several views. They change its day and its
// search, so each of them has to set both before it draws.
AppModel &signedIn()
{
    static AppModel *model = [] {
        AppModel *m = newModel();
        m->publishGoogleAccount(true, QStringLiteral("dana@example.com"), {});
        return m;
    }();
    return *model;
}

AppModel &signedOut()
{
    // No account is published here, and WaitingGoogle reports none, so the model stays signed out.
    static AppModel *model = newModel();
    return *model;
}

// The message is taken by value because a coroutine keeps its parameters in its own frame, where
// they outlive the call.
QCoro::Task<CalendarFetch> unreachableCalendar(QString message)
{
    throw AuthError::notConfigured(std::move(message));
    // Never reached, but its presence makes the function a coroutine. The exception is therefore
    // kept in the task and thrown where the task is awaited, not at the call.
    co_return CalendarFetch{};
}

// Signed in, with the model's message of a refresh that failed (in the fixture's language).
AppModel &failedRefresh()
{
    // Never destroyed, as the models it holds are not.
    static auto &models = *new std::map<ViewCatalogue::Language, AppModel *>;
    // A reference into the map, so assigning to it below stores the model. A language seen for the
    // first time gets a null pointer, which starts the building; later calls reuse the model with
    // its message.
    AppModel *&model = models[ViewCatalogue::language()];
    if (!model) {
        const QString message = text("Google Calendar didn't answer. Showing the last known schedule.",
                                     "Google 캘린더가 응답하지 않았습니다. 마지막으로 받은 일정을 보여 줍니다.");
        // The message is captured by value at both levels, since the calendar function is called
        // after this block's variables are gone.
        model = newModel([message](AppModel::Dependencies &d) {
            d.calendar = [message](QDateTime, QDateTime, bool, Async::CancelToken) {
                return unreachableCalendar(message);
            };
        });
        model->publishGoogleAccount(true, QStringLiteral("dana@example.com"), {});
        Async::startVoid(model->refresh());
        AppModel *m = model;
        // Waits for both: the error has to be set and the refresh has to be over, or the picture
        // could show a refresh still under way.
        spinUntil([m] { return m->errorMessage().has_value() && !m->isRefreshing(); });
    }
    return *model;
}

// Signed in, today with long titles and long names, at the fixtures' own time.
AppModel &longNames()
{
    // Never destroyed, as the models it holds are not.
    static auto &models = *new std::map<ViewCatalogue::Language, AppModel *>;
    // One model for each language, because the titles are chosen by text() once, when the model is
    // built.
    AppModel *&model = models[ViewCatalogue::language()];
    if (!model) {
        // UTC keeps the meetings, whose times count from MeetingFixtures::now(), on the day the
        // model shows.
        model = newModel([](AppModel::Dependencies &d) { d.timeZone = [] { return QTimeZone::utc(); }; });
        model->publishGoogleAccount(true, QStringLiteral("maximiliana.konstantinopoulou@partner.example"), {});
        AppModelViewPeer::setNow(*model, MeetingFixtures::now());
        Attendee self;
        self.name = QStringLiteral("Me");
        self.email = QStringLiteral("me@example.com");
        self.isSelf = true;
        Attendee longName;
        longName.name = ViewCatalogue::outside(QStringLiteral("Maximiliana Alexandra Konstantinopoulou-Vanderbilt"));
        longName.email = QStringLiteral("max@partner.example");
        Attendee korean;
        korean.name = ViewCatalogue::outside(QStringLiteral("황보 서연 크리스티나"));
        korean.email = QStringLiteral("seoyeon@example.kr");
        // Wraps the shared fixture and replaces its attendees, so the long name is in every
        // meeting of this day.
        const auto meeting = [&](const char *id, const QString &title, int minutesFromNow, int minutes) {
            Meeting m = MeetingFixtures::meeting(QString::fromLatin1(id), title, minutesFromNow, minutes);
            m.attendees = {self, longName, korean};
            return m;
        };
        // Starts at midnight, ten hours before 10:00, and lasts 1440 minutes. There are two such
        // meetings, so the all-day entries have to share their space.
        Meeting allDay = meeting("offsite", text("Leadership offsite in Lisbon with the regional directors",
                                                 "지역 이사들과 함께하는 리스본 리더십 오프사이트"), -600, 1440);
        allDay.isAllDay = true;
        allDay.joinURL.reset();
        Meeting second = meeting("visit", text("Customer visit and factory tour", "고객 방문 및 공장 견학"), -600, 1440);
        second.isAllDay = true;
        second.joinURL.reset();
        // The timed meetings run 08:00 to 08:15, 10:05 to 10:35, 11:05 to 11:50 and 14:00 to
        // 14:30, which leaves half an hour free after the hero.
        AppModelViewPeer::setToday(
            *model,
            {allDay, second,
             meeting("standup", text("Team standup", "팀 스탠드업"), -120, 15),
             meeting("hero", text("Quarterly business review with the regional alliance partners and EMEA leadership",
                                  "지역 제휴 파트너 및 EMEA 리더십과 함께하는 분기별 비즈니스 검토 회의"), 5, 30),
             meeting("gap", text("Customer escalation call: Northwind Traders enterprise renewal and pricing",
                                 "고객 에스컬레이션 통화: 노스윈드 트레이더스 엔터프라이즈 갱신 및 가격"), 65, 45),
             meeting("late", text("Hiring sync", "채용 싱크"), 240, 30)});
    }
    return *model;
}

// Gives the view fixed answers in place of the machine's: a 1440 by 900 screen, a configured
// Google client and a quit that does nothing. The location defaults to an installed copy; the
// banner's view passes another. The caller owns the view, while the model must outlive it.
MenuContentView *root(AppModel &model, AppMover::Location location = AppMover::Location::installed)
{
    MenuContentView::Dependencies d;
    d.screenArea = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); };
    d.location = [location] { return location; };
    d.googleConfigured = [] { return true; };
    d.quit = [] {};
    auto *view = new MenuContentView(model, d);
    return view;
}

// The fixtures' own time, standing still; sleeps are real ones.
class FixtureClock final : public Async::Clock {
public:
    QDateTime now() const override { return MeetingFixtures::now(); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, Async::CancelToken token) override
    {
        // Passes the wait to the system clock, so timers still fire although now() never moves on.
        return Async::Clock::system()->sleep(duration, std::move(token));
    }
};

// The popup of a signed-in day whose next meeting's note is unfolded and
// being edited: the user's own words in their colour, the editor's frame.
MenuContentView *editingNote()
{
    AppModel *model = newModel([](AppModel::Dependencies &d) {
        // The clock and the time set through the peer below agree, so the model has the fixture's
        // time from either.
        d.clock = std::make_shared<FixtureClock>();
        d.timeZone = [] { return QTimeZone::utc(); };
    });
    model->publishGoogleAccount(true, QStringLiteral("dana@example.com"), {});
    AppModelViewPeer::setNow(*model, MeetingFixtures::now());
    AppModelViewPeer::setHasKavriKey(*model, true);
    const Meeting hero = MeetingFixtures::meeting(QStringLiteral("hero"), text("Q2 Roadmap review", "2분기 로드맵 검토"), 5);
    AppModelViewPeer::setToday(*model, {hero});
    PrepNote note;
    note.meetingID = hero.id;
    note.text = text("Goal: agree the roadmap before the board review. Bring the hiring numbers.",
                     "목표: 이사회 검토 전에 로드맵 합의. 채용 수치를 준비하세요.");
    note.generatedAt = MeetingFixtures::now().addSecs(-1800);
    AppModelViewPeer::setPrep(*model, hero.id, PrepState::ready(note));
    // Passes the generated text as the base and the same text with one more sentence as the user's
    // version, so just the added sentence counts as the user's words.
    model->saveNote(hero, note.text,
                    note.text + text(" Ask Kim about the pricing page.", " 가격 페이지는 김 팀장에게 물어보기."));
    MenuContentView *view = root(*model);
    model->setParent(view); // the view's own model: both go together
    // The popup's area grows to its content over turns of the event loop,
    // which a picture made without one never takes: it is drawn as it
    // settles, without the scroll bar it shows for a moment on the way.
    view->agendaArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The note has to be unfolded and the agenda redrawn before the lookup below, which searches
    // the hero card for its note card.
    view->viewState().setExpandedID(hero.id);
    view->agenda()->redraw();
    if (HeroCard *card = view->agenda()->heroCard())
        if (auto *prep = qobject_cast<PrepNoteCard *>(card->noteCard()); prep && prep->note())
            prep->note()->beginEditing();
    return view;
}

ConnectGoogleView *connectScreen(ConnectGoogleContent::Action action, std::optional<QString> error = std::nullopt)
{
    auto *view = new ConnectGoogleView;
    view->setState({action, std::move(error)});
    return view;
}

} // namespace

// Appends the popup's family and then the connect screen's. The views drawn from signedIn() share
// one model, so each sets its day and its search text first and does not depend on which view ran
// before it.
void addPopoverRoot(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family family{QStringLiteral("popover-root"), {}};
    family.views.append({QStringLiteral("today"), [] {
                             signedIn().clearSearch();
                             signedIn().showDay(0);
                             return root(signedIn());
                         }});
    family.views.append({QStringLiteral("other-day"), [] {
                             signedIn().clearSearch();
                             // Days are offsets from today: -1 is yesterday, and 2 below is the
                             // day after tomorrow.
                             signedIn().showDay(-1);
                             MenuContentView *view = root(signedIn());
                             return view;
                         }});
    family.views.append({QStringLiteral("long-names"), [] { return root(longNames()); }});
    family.views.append({QStringLiteral("day-after-tomorrow"), [] {
                             signedIn().clearSearch();
                             signedIn().showDay(2);
                             return root(signedIn());
                         }});
    family.views.append({QStringLiteral("searching"), [] {
                             signedIn().showDay(0);
                             // The search text stays on the shared model after this view, which is
                             // why the others clear it.
                             signedIn().updateSearch(text("hiring", "채용"));
                             MenuContentView *view = root(signedIn());
                             return view;
                         }});
    // The first run in a language waits for the failed refresh, for up to 3 seconds.
    family.views.append({QStringLiteral("notice"), [] { return root(failedRefresh()); }});
    family.views.append({QStringLiteral("move-banner"), [] {
                             signedIn().clearSearch();
                             signedIn().showDay(0);
                             return root(signedIn(), AppMover::Location::translocated);
                         }});
    family.views.append({QStringLiteral("signed-out"), [] { return root(signedOut()); }});
    family.views.append({QStringLiteral("note-being-edited"), [] { return editingNote(); }});
    families.append(family);

    using Action = ConnectGoogleContent::Action;
    ViewCatalogue::Family connect{QStringLiteral("connect-google"), {}};
    connect.views.append({QStringLiteral("ready"), [] { return connectScreen(Action::ready); }, 320});
    connect.views.append({QStringLiteral("signing-in"), [] { return connectScreen(Action::signingIn); }, 320});
    connect.views.append({QStringLiteral("not-configured"), [] { return connectScreen(Action::notConfigured); }, 320});
    connect.views.append({QStringLiteral("failed"),
                          [] {
                              // A failed sign-in is the ready state with a message added, so the
                              // screen offers the sign-in again.
                              return connectScreen(
                                  Action::ready,
                                  text("The sign-in didn't finish: Google answered with an error. Try again in a "
                                       "moment.",
                                       "로그인을 마치지 못했습니다. Google이 오류로 응답했습니다. 잠시 후 다시 "
                                       "시도하세요."));
                          },
                          320});
    families.append(connect);
}
