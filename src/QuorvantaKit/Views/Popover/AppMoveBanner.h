#pragma once

#include "Distribution/AppMover.h"

#include <QWidget>

#include <functional>
#include <optional>

class PillButton;
class QProgressBar;

// The warning strip under the popover's header that tells the user the app
// runs from removable media or a temporary folder and offers to install it.
// Its button runs the move; on success the app relaunches from the new place,
// on failure the reason shows under the button until the next press.
class AppMoveBanner : public QWidget {
    Q_OBJECT
public:
    // Runs the move; throws what stopped it.
    using MoveAction = std::function<void()>;

    // The popover makes one only when AppMoveBannerContent::shows(location).
    // Without an action the button moves the running copy.
    explicit AppMoveBanner(AppMover::Location location, MoveAction action = {}, QWidget *parent = nullptr);

    AppMover::Location location() const { return m_location; }
    bool isMoving() const { return m_moving; }
    std::optional<QString> failure() const { return m_failure; }

    QString message() const;
    PillButton *moveButton() const { return m_button; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Where each part goes at a width: the texts wrap onto as many lines as they need.
    struct Geometry {
        QRectF background;
        QRectF icon;
        QRectF message;
        QPoint button;
        QRect progress;
        QRectF failure;
        int height = 0;
    };
    Geometry geometry(int width) const;
    void move();
    void applyState();

    AppMover::Location m_location;
    MoveAction m_move;
    bool m_moving = false;
    std::optional<QString> m_failure;

    PillButton *m_button = nullptr;
    QProgressBar *m_progress = nullptr;
};
