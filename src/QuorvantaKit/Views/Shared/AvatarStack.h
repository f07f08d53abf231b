#pragma once

#include "Models/Attendee.h"

#include <QColor>
#include <QList>
#include <QWidget>

// A row of overlapping round faces of the first `maxVisible` attendees, the
// first on top: each the attendee's photo, or the initial on the attendee's
// palette colour; each face's tooltip is the attendee's full name.
class AvatarStack : public QWidget {
    Q_OBJECT
public:
    AvatarStack(const QList<Attendee> &attendees, int maxVisible, qreal diameter, QWidget *parent = nullptr);

    void setAttendees(const QList<Attendee> &attendees);
    int visibleCount() const;
    // The face under a point of the widget, from 0, or -1.
    int faceAt(const QPointF &point) const;
    QRectF faceRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The palette colour of a key (callers pass the e-mail in lower case).
    static QColor color(const QString &key);
    // The letter shown for an attendee without a photo.
    static QString initial(const Attendee &attendee);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateAccessibleName();

    QList<Attendee> m_attendees;
    int m_maxVisible;
    qreal m_diameter;
};
