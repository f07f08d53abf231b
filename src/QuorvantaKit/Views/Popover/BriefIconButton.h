#pragma once

#include "Presentation/BriefButtonState.h"
#include "Views/Shared/HoverButton.h"

class MiniSpinner;

// The day strip's sun button that opens and closes the day's brief card: a
// dot while today's brief is unseen, a spinner while it is being made, a
// tinted capsule while the card is open. It draws the state it is given.
class BriefIconButton : public HoverButton {
    Q_OBJECT
public:
    explicit BriefIconButton(BriefButtonState state, QWidget *parent = nullptr);

    void setState(BriefButtonState state);
    const BriefButtonState &state() const { return m_state; }
    // The opacity of the capsule drawn now.
    qreal capsuleOpacity() const;
    MiniSpinner *spinner() const { return m_spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void refresh();
    QRectF frame() const;

    BriefButtonState m_state;
    MiniSpinner *m_spinner;
};
