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

class AppModel;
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
//
// The note belongs to the signed-in Google account: when that account leaves
// (a sign-out, a switch to another) the window closes. (A post goes out only
// with the Slack token its destinations came with: the share model loads
// again instead when the connection changed.)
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
        // The application model whose account changes close the window; none: nothing does.
        AppModel *model = nullptr;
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
    // The Google account leaves: its note is no longer shown.
    void closeWindow();

    Dependencies m_dependencies;
    QPointer<QWidget> m_window;
};
