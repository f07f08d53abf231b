#pragma once

#include "Models/Meeting.h"
#include "Services/Slack/SlackShareModel.h"
#include "Support/Keychain.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BrowserOpener;
class ShareNoteView;
class ShareSignIn;
class QWidget;

namespace HTTP {
class Session;
}

// Opens the Share to Slack window for one meeting's prep note: one window at
// a time, each with a fresh share model that starts loading at once. A second
// show() closes the window that is open. Closing the window drops it; work
// still running (a load, a post) runs to its end against its model.
class ShareWindowController final : public QObject {
    Q_OBJECT
public:
    // What the windows are made with; the app's own by default.
    struct Dependencies {
        QString slackBaseURL;
        // The keyring the model reads the Slack token from; the system's when absent.
        std::optional<Keychain> keychain;
        std::function<std::unique_ptr<ShareSignIn>()> signIn;
        std::shared_ptr<BrowserOpener> browser;
        // The session the pictures are fetched with; the app's when absent.
        std::shared_ptr<HTTP::Session> avatarSession;
    };

    static ShareWindowController &shared();
    explicit ShareWindowController(Dependencies dependencies, QObject *parent = nullptr);
    ~ShareWindowController() override;

    // Opens the window for a meeting with the note to share and the recap of
    // its previous occurrence.
    void show(const Meeting &meeting, const QString &note, const std::optional<QString> &sinceLast);

    // The open window and its content; none when closed.
    QWidget *window() const { return m_window; }
    ShareNoteView *view() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window is closing: the controller lets it go.
    void windowWillClose(QWidget *window);

    Dependencies m_dependencies;
    QPointer<QWidget> m_window;
};
