#pragma once

#include "Presentation/UpdateStatusContent.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class Updater;

// The update state after the version in the About tab: one short text,
// label or button for the updater's status, redrawn at every change it
// publishes, with the one action that fits (start the update, install the
// downloaded update now, retry a failed check). It never changes the status itself.
class UpdateStatusView : public QWidget {
    Q_OBJECT
public:
    // `packaged`: the app came from the system's package manager.
    explicit UpdateStatusView(Updater &updater, bool packaged, QWidget *parent = nullptr);

    const UpdateStatusContent::Row &row() const { return m_row; }
    // The row's button, while it has one.
    QAbstractButton *button() const { return m_button; }

private:
    void redraw();
    void perform(UpdateStatusContent::Action action);
    void startUpdate();
    void installNow();

    Updater *m_updater;
    bool m_packaged;
    UpdateStatusContent::Row m_row;
    QHBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_body;
    QAbstractButton *m_button = nullptr;
};
