#pragma once

#include "Views/Shared/HoverButton.h"

#include <QPointer>

class QVariantAnimation;
class SectionLabel;

// The header of today's finished meetings: "EARLIER" with their count and a
// chevron that turns to point down while the section is open. The whole row
// is one button; the owner opens or closes the section and sets it back.
// Assistive technology sees a button that is expanded or collapsed.
class EarlierToggle : public HoverButton {
    Q_OBJECT
    // Read by assistive technology (DisclosureAccessible).
    Q_PROPERTY(bool expanded READ isOpen)
public:
    explicit EarlierToggle(QWidget *parent = nullptr);

    void setCount(qint64 count);
    // Turns the chevron with the spring while shown, at once under reduced
    // motion or out of sight.
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    qreal chevronDegrees() const { return m_degrees; }
    SectionLabel *label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void placeLabel();

    bool m_open = false;
    qreal m_degrees = 0;
    qint64 m_count = 0;
    SectionLabel *m_label;
    QPointer<QVariantAnimation> m_turn;
};
