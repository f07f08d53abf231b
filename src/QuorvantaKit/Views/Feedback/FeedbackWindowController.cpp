/*
 * Keeps at most one feedback window open and remembers unsent text per context. Opening a window
 * first closes the previous one, then fills the view's setup from the injected dependencies and
 * the kept draft. Closing by the title bar, by the view's callback or by replacement reaches the
 * same clean-up through the event filter, which dismisses the view, stores or drops its draft and
 * schedules the window's deletion. Drafts live in memory only, as long as the controller.
 */
#include "Views/Feedback/FeedbackWindowController.h"

#include "App/AppModel.h"
#include "Diagnostics/Feedback.h"
#include "Platform/MailOpener.h"
#include "Presentation/WindowTitle.h"
#include "Support/Log.h"
#include "Views/Feedback/FeedbackMessageEditor.h"
#include "Views/Feedback/FeedbackView.h"
#include "Views/Shared/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

FeedbackWindowController &FeedbackWindowController::shared()
{
    static auto *controller = new FeedbackWindowController(Dependencies{
        Async::Clock::system(),
        MailOpener::system(),
        [] { return AppModel::shared().googleEmail(); },
        std::chrono::seconds(20),
        {},
        nullptr,
    });
    return *controller;
}

FeedbackWindowController::FeedbackWindowController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

FeedbackWindowController::~FeedbackWindowController()
{
    // No Close event is awaited here: the clean-up runs directly, so a running send is dismissed
    // and the window, which has no parent, is still freed.
    if (m_window)
        windowWillClose(m_window);
}

FeedbackView *FeedbackWindowController::view() const
{
    return m_window ? m_window->findChild<FeedbackView *>() : nullptr;
}

void FeedbackWindowController::close()
{
    if (m_window)
        m_window->close();
}

QString FeedbackWindowController::draft(const FeedbackContext &context) const
{
    for (const Draft &draft : m_drafts)
        if (draft.context == context)
            return draft.text;
    return {};
}

void FeedbackWindowController::show(const FeedbackContext &context, const std::optional<QString> &prompt)
{
    // At most one window: the open one closes first, and its clean-up runs.
    if (m_window) {
        QPointer<QWidget> old = m_window;
        old->close();
        if (old && m_window == old) // a window that refused to close is let go all the same
            windowWillClose(old);
    }

    FeedbackView::Setup setup;
    setup.context = context;
    setup.prompt = prompt;
    setup.email = m_dependencies.email ? m_dependencies.email() : std::nullopt;
    // Must follow the closing of the old window, because that clean-up stores its text; reopening
    // the same context then brings back what was just typed.
    setup.draft = draft(context);
    setup.clock = m_dependencies.clock;
    setup.mail = m_dependencies.mail;
    setup.deliveryWait = m_dependencies.deliveryWait;
    setup.chooseFiles = m_dependencies.chooseFiles;
    setup.log = m_dependencies.log;

    auto *window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    window->setWindowTitle(WindowTitle::of(tr("Send Feedback")));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<FeedbackWindowController> self(this);
    // The view may call back after its delayed close, when the window or controller may be gone,
    // so both are held weakly.
    QPointer<QWidget> thisWindow(window);
    // Closes this window only: a late close of a replaced window never
    // reaches the one that took its place.
    auto close = [self, thisWindow] {
        if (self && thisWindow && self->m_window == thisWindow)
            thisWindow->close();
    };
    auto *view = new FeedbackView(std::move(setup), close);
    WindowPlacement::holdFixed(window, view);
    window->installEventFilter(this);
    WindowPlacement::centre(window, QGuiApplication::primaryScreen());
    WindowPlacement::keepInside(window);
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
    view->editor()->setFocus(Qt::ActiveWindowFocusReason);

    Log &log = m_dependencies.log ? *m_dependencies.log : Log::shared();
    log.write(Log::Level::info, Log::Category::ui, QStringLiteral("feedback.open"), std::nullopt,
              {{QStringLiteral("feature"), context.feature}, {QStringLiteral("rating"), context.ratingEventID.has_value()}});
}

bool FeedbackWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the window handles the event itself; passing it on afterwards lets the close
    // proceed.
    if (event->type() == QEvent::Close && watched == m_window.data())
        windowWillClose(m_window);
    return QObject::eventFilter(watched, event);
}

void FeedbackWindowController::windowWillClose(QWidget *window)
{
    if (!window)
        return;
    // Forgetting the window and removing the filter come first, so a close triggered during the
    // clean-up cannot start it again.
    if (m_window == window)
        m_window = nullptr;
    window->removeEventFilter(this);
    if (FeedbackView *view = window->findChild<FeedbackView *>()) {
        view->dismiss();
        // The typed text stays for the next window of this context; a sent one is gone.
        const FeedbackContext context = view->context();
        // Removing the old entry before appending keeps the list ordered by last close: with A, B,
        // C stored, closing A with text gives B, C, A, and B is the first to go when the limit is
        // passed.
        m_drafts.erase(std::remove_if(m_drafts.begin(), m_drafts.end(),
                                      [&](const Draft &draft) { return draft.context == context; }),
                       m_drafts.end());
        if (!view->isDone() && !view->message().trimmed().isEmpty()) {
            m_drafts.push_back({context, view->message()});
            if (m_drafts.size() > draftsKept)
                m_drafts.erase(m_drafts.begin());
        }
    }
    window->hide();
    // Deletion is deferred because this can run inside delivery of the window's own Close event.
    window->deleteLater();
}
