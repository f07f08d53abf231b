#pragma once

#include "Presentation/ConnectGoogleContent.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class Glyph;
class MiniSpinner;
class PillButton;
class QLabel;

// What the popup shows in place of the agenda while no Google account is
// connected: what connecting brings, then the sign-in button, the browser
// hints with "Cancel" while a sign-in waits for the browser, or the warning
// that this build cannot sign in with where to set a client id of one's own;
// and the model's error message under it.
// The screen keeps no state: it follows the model and calls its sign-in and
// cancel.
class ConnectGoogleView : public QWidget {
    Q_OBJECT
public:
    struct State {
        ConnectGoogleContent::Action action = ConnectGoogleContent::Action::ready;
        // Shown verbatim in the error colour under the action area.
        std::optional<QString> error;

        bool operator==(const State &) const = default;
    };

    // A screen drawn from setState and reporting through its signals (the screenshot harness, tests).
    explicit ConnectGoogleView(QWidget *parent = nullptr);
    // A screen that follows the model. `configured` tells whether this build
    // has a Google client id, read at every redraw; the settings' own when empty.
    explicit ConnectGoogleView(AppModel &model, std::function<bool()> configured = {}, QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    PillButton *signInButton() const { return m_signIn; }
    PillButton *cancelButton() const { return m_cancel; }
    QLabel *warningLabel() const { return m_warning; }
    QLabel *setupLabel() const { return m_setup; }
    QLabel *errorLabel() const { return m_error; }
    MiniSpinner *spinner() const { return m_spinner; }

signals:
    void signInRequested();
    void cancelRequested();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void applyTheme();
    void apply();

    State m_state;
    // Reads the model and the configuration again (the model's screen only).
    std::function<void()> m_follow;
    Glyph *m_symbol;
    QLabel *m_headline;
    QLabel *m_explanation;
    QLabel *m_warning;
    QLabel *m_setup;
    MiniSpinner *m_spinner;
    QLabel *m_finish;
    QLabel *m_hint;
    PillButton *m_cancel;
    PillButton *m_signIn;
    QLabel *m_error;
};
