#pragma once

#include "Distribution/Updater.h"
#include "Presentation/UpdateCheckContent.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QTextBrowser;
class MiniSpinner;
class ThemedLabel;

// The small window of "Check for Updates…": checking, up to date, an update
// with its notes and "Install and Relaunch" / "Later", or the failure. It
// shows the updater's check of the user and acts through it; closing it is
// "Later".
class UpdateCheckWindow : public QWidget {
    Q_OBJECT
public:
    // Follows `updater` (none: shows only what `show(check)` is given).
    explicit UpdateCheckWindow(Updater *updater, QWidget *parent = nullptr);

    // The window of the shared updater, made on first use.
    static UpdateCheckWindow &shared();

    // Shows the window and brings it forward.
    void present();
    // Draws a state (the updater's own when it follows one).
    void showCheck(const Updater::UserCheck &check);

    const UpdateCheckContent &content() const { return m_content; }
    QAbstractButton *button(UpdateCheckContent::Button which) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void act(UpdateCheckContent::Button which);
    void follow();

    QPointer<Updater> m_updater;
    UpdateCheckContent m_content;
    ThemedLabel *m_title;
    ThemedLabel *m_detail;
    QTextBrowser *m_notes;
    MiniSpinner *m_spinner;
    QHBoxLayout *m_buttons;
    QList<QPair<UpdateCheckContent::Button, QAbstractButton *>> m_buttonList;
};
