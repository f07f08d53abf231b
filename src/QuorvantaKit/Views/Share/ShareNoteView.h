#pragma once

#include "Presentation/ShareNoteContent.h"
#include "Views/Share/SlackRecipientField.h"
#include "Views/Shared/MiniSpinner.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

class BrowserOpener;
class QLabel;
class QPushButton;
class QShortcut;
class QVBoxLayout;
class ShareAvatars;
class ShareSignIn;
class SlackRecipientField;
class SlackShareModel;

// The content of the Share to Slack window: one of five screens for the
// share model's state (the connect prompt, the loading line, the load
// failure, the form, the confirmation). It reads the model, starts its load
// and send and the app's Slack sign-in, and reloads whenever a Slack sign-in
// ends. Escape is the screens' "Cancel", Return their main button; while the
// recipient list is open Return belongs to the list.
class ShareNoteView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 440;
    static constexpr int margin = 20;
    static constexpr int spacing = 12;

    ShareNoteView(std::shared_ptr<SlackShareModel> share, std::unique_ptr<ShareSignIn> signIn, std::function<void()> close,
                  std::shared_ptr<BrowserOpener> browser, ShareAvatars *avatars, QWidget *parent = nullptr);
    ~ShareNoteView() override;

    ShareNoteContent::Screen screen() const { return m_screen; }
    bool pickerOpen() const { return m_pickerOpen; }
    SlackRecipientField *recipientField() const { return m_field; }
    // The button a screen's Return would press (disabled or absent: Return does nothing).
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }
    SlackShareModel &share() const { return *m_share; }

private:
    void applyTheme();
    void rebuild();
    void refreshForm();
    void refreshShortcuts();
    void startLoad();
    void startSend();
    void pressPrimary();
    void pressCancel();

    QWidget *connectScreen(const QString &title, const QString &button);
    QWidget *loadingScreen();
    QWidget *loadFailedScreen(const QString &message);
    QWidget *formScreen();
    QWidget *sentScreen(const std::optional<QUrl> &url);

    std::shared_ptr<SlackShareModel> m_share;
    std::unique_ptr<ShareSignIn> m_signIn;
    std::function<void()> m_close;
    std::shared_ptr<BrowserOpener> m_browser;
    QPointer<ShareAvatars> m_avatars;

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_current;
    ShareNoteContent::Screen m_screen = ShareNoteContent::Screen::loading;
    bool m_pickerOpen = false;

    QPointer<QPushButton> m_primary;
    QPointer<QPushButton> m_cancel;
    QShortcut *m_returnKey = nullptr;
    QShortcut *m_enterKey = nullptr;
    QShortcut *m_escapeKey = nullptr;

    // The form's parts that follow the model in place.
    QPointer<SlackRecipientField> m_field;
    QPointer<QWidget> m_notice;
    QPointer<QPushButton> m_reconnect;
    QPointer<MiniSpinner> m_reconnectSpinner;
    QPointer<QWidget> m_failure;
    QPointer<QLabel> m_failureText;
    QPointer<MiniSpinner> m_sendSpinner;
};
