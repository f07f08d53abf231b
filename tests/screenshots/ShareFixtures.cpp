// The Share to Slack window's screens and its recipient list, with fixture
// destinations (no Slack is reached).
#include "ViewCatalogue.h"

#include "Presentation/ShareSignIn.h"
#include "Services/Slack/SlackShare.h"
#include "Services/Slack/SlackShareLoading.h"
#include "Services/Slack/SlackShareModel.h"
#include "Support/Async.h"
#include "Support/Keychain.h"
#include "Views/Share/ShareAvatars.h"
#include "Presentation/RecipientFieldState.h"
#include "Views/Share/ShareNoteView.h"
#include "Views/Share/SlackRecipientField.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimeZone>

using SlackShare::Destination;
using ViewCatalogue::text;
using DestinationKind = Destination::Kind;
using State = SlackShareModel::State;

namespace {

// Full scope set, used as the default by both FixtureLoader and Setup. A scene that needs another
// permission picture passes its own smaller set instead.
const QSet<QString> allScopes = {"chat:write", "channels:read", "groups:read", "users:read", "users:read.email", "im:write", "mpim:write"};

// Answers at once from fixed lists.
class FixtureLoader final : public SlackShareLoading {
public:
    // Read when identity() runs, so window() has to replace it before it starts the load.
    QSet<QString> scopes = allScopes;
    // The scopes travel inside the identity, which is how a scene's scope set reaches the model.
    QCoro::Task<Identity> identity() override { co_return Identity{QStringLiteral("U1"), scopes}; }
    QCoro::Task<std::vector<Destination>> channels() override
    {
        // G1 is the single private channel, so the list shows both channel kinds. Channels carry
        // no picture address, hence the nullopt at the end of each.
        co_return std::vector<Destination>{
            {"C1", "general", DestinationKind::channel, std::nullopt},
            {"C2", "design-reviews", DestinationKind::channel, std::nullopt},
            {"G1", "launch-war-room", DestinationKind::privateChannel, std::nullopt},
            {"C3", "product", DestinationKind::channel, std::nullopt},
            {"C4", "random", DestinationKind::channel, std::nullopt},
            {"C5", "engineering", DestinationKind::channel, std::nullopt},
        };
    }
    // The match is exact and case-sensitive, so the attendee addresses in addShare() must be
    // spelled as they are here.
    QCoro::Task<std::optional<Destination>> person(QString email) override
    {
        // The name goes through outside(), so it gains the markup prefix whenever a hostile image
        // path is set. The picture address must equal the one window() inserts into ShareAvatars.
        if (email == QLatin1String("mina@example.com"))
            co_return Destination{"U2", ViewCatalogue::outside(QStringLiteral("Mina Park")), DestinationKind::person, QUrl("https://avatars.example.com/mina.png")};
        if (email == QLatin1String("jordan@example.com"))
            co_return Destination{"U3", ViewCatalogue::outside(QStringLiteral("Jordan Reyes")), DestinationKind::person, QUrl("https://avatars.example.com/jordan.png")};
        // A person without a picture address, so a group with this address mixes people with and
        // without photos.
        if (email == QLatin1String("seoyeon@example.kr"))
            co_return Destination{"U4", ViewCatalogue::outside(QString::fromUtf8("김서연")), DestinationKind::person, std::nullopt};
        co_return std::nullopt;
    }
};

// Sign-in frozen at rest: available, not running and without an error. signIn() does nothing, so
// activating it in a scene starts no browser or network work.
class FixtureSignIn final : public ShareSignIn {
public:
    bool isSigningIn() const override { return false; }
    std::optional<QString> error() const override { return std::nullopt; }
    bool isAvailable() const override { return true; }
    void signIn() override {}
};

// A stand-in photo: a coloured square with initials.
QImage photo(const QColor &color, const QString &initials)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill has to come before the initials are
    // drawn.
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font;
    // A pixel size rather than a point size keeps the initials in the same proportion to the
    // 64-pixel square whatever the screen's DPI.
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, initials);
    return image;
}

// Scenes fill this by position, as in {{}, allScopes, false}, so the field order is part of each
// scene. The two bools are neighbours: swapping them would still compile and quietly change the
// scenes.
struct Setup {
    QStringList attendees;
    QSet<QString> scopes = allScopes;
    // When false, the loader factory in window() returns null instead of the fixture loader.
    bool connected = true;
    // When false, load() isn't called and the model stays as created, unless a state is forced.
    bool load = true;
    // If set, it is shown after any loading and replaces the state that loading reached.
    std::optional<State> state;
};

// Builds one complete share window from a Setup: loader, model, optional load, optional forced
// state, then the view. The returned widget has no parent, so the caller takes charge of it.
QWidget *window(Setup setup)
{
    auto loader = std::make_shared<FixtureLoader>();
    loader->scopes = setup.scopes;
    const bool connected = setup.connected;
    // The factory holds the loader by shared pointer, so the loader lives as long as any copy of
    // the factory does, beyond the end of this function.
    SlackShareModel::Loader give = [loader, connected]() -> std::shared_ptr<SlackShareLoading> {
        return connected ? loader : nullptr;
    };
    // The message goes through text(), so it follows the language current when the window is
    // built. The fixed UTC date keeps the day of the run out of the picture.
    const QString message = SlackShare::message(
        text("Design review: Q3 roadmap", "디자인 리뷰: 3분기 로드맵"),
        QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()),
        text("- Decide the launch order for the two onboarding flows\n- Mina owns the pricing page copy; "
             "check the open questions on the annual plan\n- Jordan: share the updated usage numbers before Friday",
             "- 두 온보딩 흐름의 출시 순서 결정\n- 가격 페이지 문구는 민아 담당, 연간 요금제 관련 미해결 질문 확인\n"
             "- 조던: 금요일 전까지 업데이트된 사용량 수치 공유"),
        QString(text("Agreed to ship the new editor behind a flag.", "새 편집기를 플래그 뒤에 배포하기로 합의했습니다.")));
    auto share = SlackShareModel::create(message, "fixture", setup.attendees, give, SlackService::defaultBaseURL(), {},
                                         Keychain(nullptr));
    if (setup.load) {
        // startVoid() doesn't hand back a result to wait on, so the event rounds below give the
        // load its chance to progress before the view is built.
        Async::startVoid(share->load());
        // A fixed number of rounds, not a wait for completion: a loader that needed real time
        // would leave the scene half loaded. The fixture answers without suspending, so a few
        // rounds are enough.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Forced after the load, since a load finishing later could overwrite the state the scene
    // wants to show.
    if (setup.state)
        share->showStateForFixtures(*setup.state);
    // The view's constructor needs the avatars, so they are created without a parent and handed to
    // the view once it exists. Both photos are in place before the view is built.
    auto *avatars = new ShareAvatars;
    avatars->insert(QUrl("https://avatars.example.com/mina.png"), photo(QColor(0xD9, 0x6A, 0x3B), "MP"));
    avatars->insert(QUrl("https://avatars.example.com/jordan.png"), photo(QColor(0x3B, 0x7D, 0xD9), "JR"));
    auto *view = new ShareNoteView(share, std::make_unique<FixtureSignIn>(), [] {}, nullptr, avatars);
    avatars->setParent(view);
    return view;
}

} // namespace

// Each entry stores a function that builds its window on demand, so nothing is created here. The
// lists are captured by value because those functions run after this one has returned.
void addShare(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family share{QStringLiteral("share"), {}};
    const QStringList oneAttendee{"mina@example.com"};
    const QStringList team{"mina@example.com", "jordan@example.com", "seoyeon@example.kr"};
    share.views = {
        {QStringLiteral("connect"), [] { return window({{}, allScopes, false}); }},
        {QStringLiteral("reconnect"), [] { return window({{}, {"users:read"}}); }},
        {QStringLiteral("token-invalid"), [] { return window({{}, allScopes, true, false, State::tokenInvalid()}); }},
        {QStringLiteral("loading"), [] { return window({{}, allScopes, true, false}); }},
        {QStringLiteral("load-failed"),
         [] {
             return window({{}, allScopes, true, false,
                            State::loadFailed(text("The Internet connection appears to be offline.",
                                                   "인터넷 연결이 오프라인 상태인 것 같습니다."))});
         }},
        {QStringLiteral("form"), [oneAttendee] { return window({oneAttendee}); }},
        {QStringLiteral("form-group"), [team] { return window({team}); }},
        {QStringLiteral("form-reconnect-notice"), [] {
             // Five of the seven scopes: channels:read and groups:read are left out, while writing
             // and looking up people remain granted. The reconnect scene is narrower, with
             // users:read alone.
             return window({{"mina@example.com"}, {"chat:write", "users:read", "users:read.email", "im:write", "mpim:write"}});
         }},
        {QStringLiteral("list-open"), [team] {
             // Nothing chosen in advance (more than five attendees): the list is open on every destination.
             return window({team + QStringList{"a@x.com", "b@x.com", "c@x.com"}});
         }},
        {QStringLiteral("list-typed"), [team] {
             // The group chosen in advance, then a new search with a letter typed.
             auto *view = static_cast<ShareNoteView *>(window({team}));
             // The cast above holds because window() creates a ShareNoteView every time. The
             // search is started first, then the query is set, then the down key is pressed, so
             // the key acts on the list for "e".
             view->recipientField()->state().startSearch();
             view->share().setQuery(QStringLiteral("e"));
             view->recipientField()->state().key(RecipientFieldState::Key::down);
             return static_cast<QWidget *>(view);
         }},
        {QStringLiteral("sending"), [oneAttendee] { return window({oneAttendee, allScopes, true, true, State::sending()}); }},
        {QStringLiteral("send-failed"),
         [oneAttendee] {
             // Loading runs before the failure is forced, so the error appears over a form that
             // has its recipients.
             return window({oneAttendee, allScopes, true, true,
                            State::failed(text("You can't post in that channel. Pick another, or post to yourself.",
                                               "이 채널에는 게시할 수 없습니다. 다른 곳을 고르거나 나에게 보내세요."))});
         }},
        {QStringLiteral("sent"),
         [] { return window({{}, allScopes, true, false, State::sent(QUrl("https://acme.slack.com/archives/C1/p1"))}); }},
        {QStringLiteral("sent-without-link"), [] { return window({{}, allScopes, true, false, State::sent(std::nullopt)}); }},
    };
    families.append(share);
}
