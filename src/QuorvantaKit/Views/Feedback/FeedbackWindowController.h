#pragma once

#include "Diagnostics/FeedbackContext.h"
#include "Support/Async.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FeedbackView;
class Log;
class MailOpener;
class QWidget;

// The feedback window: one at a time, opened from the popup's header, a
// thumbs-down or the settings. A new show() closes the window that is open,
// whose unfinished send is taken back. Text typed into a window that closes
// without sending is kept, in memory, and offered again the next time the
// window opens for the same context.
class FeedbackWindowController : public QObject {
    Q_OBJECT
public:
    // What the windows are made with; the app's own by default.
    struct Dependencies {
        std::shared_ptr<Async::Clock> clock = Async::Clock::system();
        std::shared_ptr<MailOpener> mail;
        // The signed-in Google address, read when a window opens.
        std::function<std::optional<QString>()> email;
        std::chrono::milliseconds deliveryWait{std::chrono::seconds(20)};
        std::function<QStringList(QWidget *parent)> chooseFiles;
        Log *log = nullptr;
    };

    static FeedbackWindowController &shared();
    explicit FeedbackWindowController(Dependencies dependencies, QObject *parent = nullptr);
    ~FeedbackWindowController() override;

    // Opens a new window for `context`, replacing one already open. `prompt`
    // is the question shown above the text field, when there is one.
    void show(const FeedbackContext &context, const std::optional<QString> &prompt = std::nullopt);

    // The open window and its content; none when closed.
    QWidget *window() const { return m_window; }
    FeedbackView *view() const;
    // Closes the open window, if any.
    void close();

    // The text kept for a context (empty when there is none).
    QString draft(const FeedbackContext &context) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window is closing: its view stops its work, the controller keeps
    // its unsent text and lets the window go.
    void windowWillClose(QWidget *window);

    struct Draft {
        FeedbackContext context;
        QString text;
    };
    // The most recent few contexts' texts.
    static constexpr std::size_t draftsKept = 8;

    Dependencies m_dependencies;
    QPointer<QWidget> m_window;
    std::vector<Draft> m_drafts;
};
