#pragma once

#include <QWidget>

class AppModel;
class PopoverViewState;

// The scrolling content of the popup while a Google account is connected:
// the displayed day's strip, brief card and meetings (today with its hero
// card, "Rest of today" and "Earlier"; another day as a plain list), or the
// empty-day panel. It keeps no data of its own: it reads the model and the
// root's view state and redraws when either changes. Its size hint is the
// height of its content; it asks for a new layout whenever that changes.
class PopoverAgenda : public QWidget {
    Q_OBJECT
public:
    PopoverAgenda(AppModel &model, PopoverViewState &state, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Unfolds a meeting of today or the displayed day and starts its prep
    // note when it has none; an id that matches no meeting does nothing.
    void openMeeting(const QString &id);
    // Logs the retry and reloads the displayed day.
    void retryLoad();

private:
    AppModel &m_model;
    PopoverViewState &m_state;
};
