#pragma once

#include <QAbstractButton>

// The feedback window's button that opens the file chooser: a dashed
// rounded rectangle with the add-photo symbol, and the label "Add
// Screenshot…" while no screenshot is attached (110 × 44); icon-only
// (64 × 44) once there is one.
class AddScreenshotButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit AddScreenshotButton(QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact = false;
};
