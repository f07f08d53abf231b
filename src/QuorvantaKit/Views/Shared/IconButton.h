#pragma once

#include "Views/Shared/HoverButton.h"

#include <functional>

// A round icon button: a symbol (or the AI mark) at 0.46 × the side, in the
// secondary colour, on a faint circle that shows under the pointer. The help
// text is its tooltip and accessible name; the circle is the hit area.
class IconButton : public HoverButton {
    Q_OBJECT
public:
    IconButton(const QString &systemName, const QString &help, qreal size, std::function<void()> action = {},
               QWidget *parent = nullptr);

    QString systemName() const { return m_systemName; }
    void setSystemName(const QString &name);
    QString help() const { return m_help; }
    void setHelp(const QString &help);
    qreal side() const { return m_size; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Draws what the button shows, centred in `box`.
    virtual void paintLabel(QPainter &painter, const QRectF &box);

    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_systemName;
    qreal m_size;
    QString m_help;
};
