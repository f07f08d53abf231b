/*
 * Paints a fixed-size row of round faces and answers which face lies under a point. visibleCount()
 * bounds the loops over attendees, and faceRect() gives the geometry that painting, hit testing
 * and tooltips share, so these agree on where a face is. A photo is asked for during painting;
 * until it arrives the initial is drawn, and the loaded() signal of AvatarPhotos brings the
 * repaint that shows it.
 */
#include "Views/Shared/AvatarStack.h"

#include "Models/AttendeeNames.h"
#include "Presentation/AvatarStackContent.h"
#include "Presentation/Theme.h"
#include "Views/Shared/AvatarPhotos.h"
#include "Views/Shared/PlainToolTip.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

// A negative maxVisible becomes 0, which shows no faces.
AvatarStack::AvatarStack(const QList<Attendee> &attendees, int maxVisible, qreal diameter, QWidget *parent)
    : QWidget(parent), m_attendees(attendees), m_maxVisible(std::max(0, maxVisible)), m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // Only visible faces matter here, and an attendee without a photo address matches no url.
    // Several matches still lead to one repaint, as Qt merges update() calls.
    connect(&AvatarPhotos::shared(), &AvatarPhotos::loaded, this, [this](const QUrl &url) {
        for (int i = 0; i < visibleCount(); ++i)
            if (m_attendees[i].photoURL == url)
                update();
    });
    updateAccessibleName();
}

// The size hint depends on the number of faces, so the layout is told as well as the painter.
void AvatarStack::setAttendees(const QList<Attendee> &attendees)
{
    m_attendees = attendees;
    updateAccessibleName();
    updateGeometry();
    update();
}

int AvatarStack::visibleCount() const
{
    return int(std::min<qsizetype>(m_attendees.size(), m_maxVisible));
}

// The spacing is added to the diameter, so a negative one makes faces overlap: with diameter 20
// and spacing -6, faces start at x 0, 14 and 28. They are centred vertically if the widget is
// taller.
QRectF AvatarStack::faceRect(int index) const
{
    const qreal step = m_diameter + AvatarStackContent::spacing(m_diameter);
    return {index * step, (height() - m_diameter) / 2, m_diameter, m_diameter};
}

int AvatarStack::faceAt(const QPointF &point) const
{
    // The first face lies on top, so the lowest index under the point wins.
    for (int i = 0; i < visibleCount(); ++i) {
        const QRectF face = faceRect(i);
        // Tests the circle and not its square, so the corners between faces count as no face.
        const QPointF d = point - face.center();
        if (std::hypot(d.x(), d.y()) <= m_diameter / 2)
            return i;
    }
    return -1;
}

QSize AvatarStack::sizeHint() const
{
    const int n = visibleCount();
    if (n == 0)
        return {0, int(std::ceil(m_diameter))};
    // One whole face plus a step for each further one: three faces of 20 with a step of 14 need 20
    // + 2 * 14 = 48 pixels.
    const qreal step = m_diameter + AvatarStackContent::spacing(m_diameter);
    return {int(std::ceil(m_diameter + (n - 1) * step)), int(std::ceil(m_diameter))};
}

QColor AvatarStack::color(const QString &key)
{
    return AvatarStackContent::color(key);
}

QString AvatarStack::initial(const Attendee &attendee)
{
    return AvatarStackContent::initial(attendee);
}

void AvatarStack::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Theme &theme = Theme::shared();
    const qreal border = AvatarStackContent::borderWidth(m_diameter);
    // Last face first, so that the first ends up on top.
    for (int i = visibleCount() - 1; i >= 0; --i) {
        const Attendee &attendee = m_attendees[i];
        const QRectF face = faceRect(i);
        QPainterPath circle;
        circle.addEllipse(face);
        painter.save();
        painter.setClipPath(circle);
        std::optional<QImage> photo;
        if (attendee.photoURL)
            photo = AvatarPhotos::shared().photo(*attendee.photoURL);
        if (photo) {
            // Aspect fill: the photo covers the circle, centred and cropped.
            const QSizeF size = QSizeF(photo->size()).scaled(face.size(), Qt::KeepAspectRatioByExpanding);
            // A 60 by 30 photo in a face of 20 is scaled to 40 by 20, and the clip cuts 10 pixels
            // off each side.
            QRectF target(QPointF(), size);
            target.moveCenter(face.center());
            painter.drawImage(target, *photo);
        } else {
            // Lower case gives one address the same colour however it is typed.
            const QColor base = color(attendee.email.toLower());
            QLinearGradient gradient(face.topLeft(), face.bottomLeft());
            gradient.setColorAt(0, base.lighter(118));
            gradient.setColorAt(1, base);
            painter.fillPath(circle, gradient);
            painter.setPen(Qt::white);
            painter.setFont(Theme::font(0.45 * m_diameter, QFont::DemiBold));
            painter.drawText(face, Qt::AlignCenter, initial(attendee));
        }
        // Lifts the circular clip, which would otherwise shave the antialiased edge of the ring
        // drawn next.
        painter.restore();
        painter.setPen(QPen(theme.color(Theme::Color::windowBackground), border));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the ellipse is inset by half the border: a border of 2
        // moves it in by 1 and the ring stays inside the face.
        painter.drawEllipse(face.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    }
}

bool AvatarStack::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = faceAt(help->pos());
        // The face's rectangle goes along so that the tooltip closes when the pointer leaves it,
        // and the next face can show its own name.
        if (index >= 0)
            QToolTip::showText(help->globalPos(), PlainToolTip::from(AttendeeNames::fullName(m_attendees[index])), this,
                               faceRect(index).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void AvatarStack::updateAccessibleName()
{
    QStringList names;
    for (int i = 0; i < visibleCount(); ++i)
        names << AttendeeNames::fullName(m_attendees[i]);
    setAccessibleName(names.join(QStringLiteral(", ")));
}
