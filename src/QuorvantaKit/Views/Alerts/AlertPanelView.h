#pragma once

#include "Alerts/AlertPanelPresenting.h"
#include "Models/Meeting.h"
#include "Support/Async.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class Glyph;
class IconButton;
class PillButton;
class QLabel;
class QVariantAnimation;

// The card of one alert panel, 400 px wide: a header with the bell and the
// countdown (updated every second while shown; orange, turning red with one
// bounce at the start) and the dismiss button (Escape); the meeting's title
// on up to two lines; the details line; the prep text in a bubble of up to six
// lines; and the actions that apply: Join now (Return), Remind at start, Open
// note. It never closes its panel: the buttons only run their actions.
class AlertPanelView : public QWidget {
    Q_OBJECT
public:
    using Action = AlertPanelPresenting::Action;

    static constexpr int cardWidth = 400;

    // `now` fixes the moment shown instead of the clock's.
    AlertPanelView(Meeting meeting, std::optional<QString> prep, Action onJoin, Action onSnooze, Action onOpenNote,
                   Action onDismiss, std::optional<QDateTime> now = std::nullopt,
                   std::shared_ptr<Async::Clock> clock = {}, QWidget *parent = nullptr);
    ~AlertPanelView() override;

    const Meeting &meeting() const { return m_meeting; }
    QString countdownText() const;
    // The header shows the meeting as begun (red).
    bool showsStarted() const { return m_started; }
    QString titleText() const;
    QString detailsText() const;
    // The prep bubble's text as drawn (cut to six lines); empty without one.
    QString prepText() const;
    QWidget *joinButton() const;
    QWidget *remindButton() const;
    QWidget *openNoteButton() const;
    QWidget *dismissButton() const;

    QSize sizeHint() const override;

    // The text cut with an ellipsis so that it fits `lines` lines of `width` in `font`.
    static QString fitLines(const QString &text, const QFont &font, int width, int lines);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void applyColors();
    void bounce();

    Meeting m_meeting;
    std::optional<QString> m_prep;
    Action m_onJoin, m_onSnooze, m_onOpenNote, m_onDismiss;
    std::optional<QDateTime> m_now;
    std::shared_ptr<Async::Clock> m_clock;
    bool m_started = false;
    QTimer m_timer;

    QWidget *m_bellBox = nullptr;
    Glyph *m_bell = nullptr;
    QLabel *m_countdown = nullptr;
    IconButton *m_dismiss = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_details = nullptr;
    QWidget *m_bubble = nullptr;
    QLabel *m_prepLabel = nullptr;
    PillButton *m_join = nullptr;
    PillButton *m_remind = nullptr;
    PillButton *m_openNote = nullptr;
    QVariantAnimation *m_bounce = nullptr;
};
