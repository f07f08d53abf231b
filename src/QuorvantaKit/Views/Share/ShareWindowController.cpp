/*
 * Keeps at most one share window: each request closes the last one, builds the message, its model,
 * the picture store and the view, places the window and starts the load. The view's buttons, the
 * title bar, an account change and the next request all end in the window's Close event. The event
 * filter catches it there, forgets the window and has it deleted later.
 */
#include "Views/Share/ShareWindowController.h"

#include "App/AppModel.h"
#include "Diagnostics/Feedback.h"
#include "Platform/BrowserOpener.h"
#include "Presentation/ShareSignIn.h"
#include "Presentation/WindowTitle.h"
#include "Services/Slack/SlackService.h"
#include "Services/Slack/SlackShare.h"
#include "Support/Async.h"
#include "Support/Log.h"
#include "Views/Share/ShareAvatars.h"
#include "Views/Share/ShareNoteView.h"
#include "Views/Shared/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QWidget>

ShareWindowController &ShareWindowController::shared()
{
    // Created on first use and never deleted, so nothing is torn down at exit. The sign-in is a
    // function because each view owns a new one.
    static auto *controller = new ShareWindowController(Dependencies{
        SlackService::defaultBaseURL(),
        std::nullopt,
        [] { return ShareSignIn::of(AppModel::shared()); },
        BrowserOpener::system(),
        {},
        &AppModel::shared(),
    });
    return *controller;
}

ShareWindowController::ShareWindowController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    if (AppModel *model = m_dependencies.model)
        connect(model, &AppModel::accountTransitionBegan, this, &ShareWindowController::closeWindow);
}

void ShareWindowController::closeWindow()
{
    if (m_window)
        m_window->close();
}


ShareWindowController::~ShareWindowController()
{
    // Takes the view and the pictures along as the window's children; deleting null does nothing.
    delete m_window.data();
}

ShareNoteView *ShareWindowController::view() const
{
    return m_window ? m_window->findChild<ShareNoteView *>() : nullptr;
}

void ShareWindowController::show(const Meeting &meeting, const QString &note, const std::optional<QString> &sinceLast)
{
    // close() delivers its event before it returns, so the old window is already let go when the
    // new one is built.
    if (m_window)
        m_window->close();

    QStringList emails;
    for (const Attendee &attendee : meeting.otherAttendees())
        emails.append(attendee.email);
    const QString meetingRef = Log::ref(meeting.id);
    auto share = SlackShareModel::create(SlackShare::message(meeting.title, meeting.start, note, sinceLast), meetingRef,
                                         emails, {}, m_dependencies.slackBaseURL, {}, m_dependencies.keychain);

    auto *window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                            | Qt::CustomizeWindowHint);
    window->setWindowTitle(WindowTitle::of(tr("Share to Slack")));
    // windowWillClose() does the deleting, so Qt must not do it too.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The pictures live as long as the window.
    auto *avatars = new ShareAvatars(m_dependencies.avatarSession, window);
    QPointer<ShareWindowController> self(this);
    QPointer<QWidget> thisWindow(window);
    // The comparison keeps a late call from a replaced window's view from acting once another
    // window is current.
    auto close = [self, thisWindow] {
        if (self && thisWindow && self->m_window == thisWindow)
            thisWindow->close();
    };
    auto *view = new ShareNoteView(share, m_dependencies.signIn ? m_dependencies.signIn() : nullptr, close,
                                   m_dependencies.browser, avatars);
    WindowPlacement::holdFixed(window, view);
    window->installEventFilter(this);
    WindowPlacement::centre(window, QGuiApplication::primaryScreen());
    WindowPlacement::keepInside(window);
    window->show();
    window->raise();
    window->activateWindow();
    m_window = window;

    Feedback::setScreen(QStringLiteral("share.slack"), {{QStringLiteral("meeting"), meetingRef}});
    // Started after the view has connected to the model, so the view sees the state changes of the
    // load.
    Async::startVoid(share->load());
}

bool ShareWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == m_window.data())
        windowWillClose(m_window);
    return QObject::eventFilter(watched, event);
}

void ShareWindowController::windowWillClose(QWidget *window)
{
    // Forgotten first, so view() returns null from here on. Deletion waits because the window is
    // still handling its Close event, perhaps from a click on one of its own buttons.
    m_window = nullptr;
    window->removeEventFilter(this);
    window->deleteLater();
}
