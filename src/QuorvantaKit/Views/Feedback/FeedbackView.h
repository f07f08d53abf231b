#pragma once

#include "Diagnostics/Feedback.h"
#include "Diagnostics/FeedbackAttachments.h"
#include "Diagnostics/FeedbackContext.h"
#include "Support/Async.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class FeedbackMessageEditor;
class Log;
class MailOpener;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QMimeData;
class QPushButton;
class QVBoxLayout;

// The content of the feedback window: the message, the screenshots (paste,
// drop, file chooser; while error reporting runs), the e-mail and diagnostics
// choices, and Send. While error reporting runs the message goes to the
// reporting client and the window waits until the endpoint has it; when the
// endpoint refuses it, or reporting is off, the message is written as an
// e-mail instead. After a delivery the window thanks the user and closes
// 1.4 s later; a mail hand-off closes it at once; a failed hand-off leaves it
// open with the address to write to.
class FeedbackView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 420;
    static constexpr int margin = 20;
    static constexpr int spacing = 12;
    static constexpr std::chrono::milliseconds closeDelay{1400};

    enum class Phase { editing, sending, sent };

    struct Setup {
        FeedbackContext context;
        std::optional<QString> prompt;
        // The signed-in Google address, offered to be sent along.
        std::optional<QString> email;
        // Text kept from an earlier window of the same context.
        QString draft;
        std::shared_ptr<Async::Clock> clock = Async::Clock::system();
        std::shared_ptr<MailOpener> mail;
        // The longest wait for the endpoint before the mail takes over.
        std::chrono::milliseconds deliveryWait{std::chrono::seconds(20)};
        // Asks the file chooser for image files (tests give their own).
        std::function<QStringList(QWidget *parent)> chooseFiles;
        // Where the window's entries go (nullptr: Log::shared()).
        Log *log = nullptr;
    };

    FeedbackView(Setup setup, std::function<void()> close, QWidget *parent = nullptr);
    ~FeedbackView() override;

    // The display name of a feature key for the header ("Prep note", "Settings"); none for the others.
    static std::optional<QString> featureName(const QString &feature);

    const FeedbackContext &context() const { return m_setup.context; }
    Phase phase() const { return m_phase; }
    bool mailFailed() const { return m_mailFailed; }
    // The message went out (delivered, or handed to the mail program).
    bool isDone() const { return m_phase == Phase::sent || m_handedToMail; }
    bool reportingRuns() const { return m_reporting; }
    QString message() const;
    FeedbackAttachments &attachments() { return m_attachments; }
    // Why the last file offered was not attached; empty when all were.
    QString refusalNotice() const { return m_refusal; }

    FeedbackMessageEditor *editor() const { return m_editor; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    QCheckBox *emailToggle() const { return m_emailToggle; }
    QCheckBox *diagnosticsToggle() const { return m_diagnosticsToggle; }
    QAbstractButton *addButton() const { return m_add; }
    QList<QAbstractButton *> removeButtons() const;

    // Takes the screenshots a paste or drop offers; true when it named
    // images or image files (nothing then goes into the text).
    bool takeImages(const QMimeData *data, const QString &source);
    // Attaches image files, each read through the screenshot limits on a
    // pool thread; the reason of a refused file is shown under the strip.
    void attachFiles(const QStringList &paths, const QString &source);
    // Files are being read; Send waits for them.
    bool isReading() const { return m_reading > 0; }
    // Sends, or writes the e-mail; does nothing while the message is blank or a send runs.
    void submit();

    // The window is closing: stops what still runs (the wait for the
    // endpoint, the delayed close), takes back a message the endpoint has not
    // received yet, and logs the cancel when nothing was sent.
    void dismiss();

signals:
    void phaseChanged(Phase phase);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Outgoing {
        QString message;
        std::optional<QString> email;
        bool diagnostics = false;
        QList<QByteArray> screenshots;
    };

    void applyTheme();
    void rebuild();
    void refresh();
    void rebuildStrip();
    void chooseFiles();
    void setPhase(Phase phase);
    QCoro::Task<void> deliver(Outgoing outgoing);
    // Hands the message to the mail program; true when it took it.
    bool writeMail(const QString &message);
    void withdrawSpooled();
    QCoro::Task<void> readFiles(QStringList paths, QString source);
    QCoro::Task<void> readHeld(FeedbackImage::Held held, QString source);
    QCoro::Task<void> closeLater();

    QWidget *form();
    QWidget *thanks();

    Setup m_setup;
    std::function<void()> m_close;
    FeedbackAttachments m_attachments;
    const bool m_reporting;
    Phase m_phase = Phase::editing;
    bool m_mailFailed = false;
    bool m_handedToMail = false;
    bool m_dismissed = false;
    int m_reading = 0;
    QString m_refusal;
    QString m_text; // the message while the form is rebuilt
    Async::CancelToken m_token;
    // The stored report of a send the endpoint has not settled yet.
    std::optional<Feedback::SpoolItem> m_spooled;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_current = nullptr;
    FeedbackMessageEditor *m_editor = nullptr;
    QWidget *m_strip = nullptr;
    QAbstractButton *m_add = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_refusalLabel = nullptr;
    QLabel *m_privacy = nullptr;
    QLabel *m_mailNote = nullptr;
    QWidget *m_sending = nullptr;
    QCheckBox *m_emailToggle = nullptr;
    QCheckBox *m_diagnosticsToggle = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_send = nullptr;
    bool m_includeEmail = true;
    bool m_attachDiagnostics = true;
};
