/*
 * A button that shows a picture of a person row instead of the row itself. The real row is a
 * hidden child: each paint sizes it, renders it into an image, masks that image with a gradient
 * and draws the result with the focus ring on top. The size hints fix the height, so the image's
 * lower edge crops the row.
 */
#include "Views/Meeting/Prep/PeopleGlimpse.h"

#include "Presentation/PeopleBriefListContent.h"
#include "Views/Meeting/Prep/PersonBriefRow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// The inner row gets an empty callback and stays closed, as clicks belong to the glimpse.
PeopleGlimpse::PeopleGlimpse(const BriefItem &person, int total, QWidget *parent)
    : HoverButton(parent), m_row(new PersonBriefRow(person.brief, person.isLoading, false, {}, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row is drawn from a picture; it never shows or takes input itself.
    m_row->setAttribute(Qt::WA_DontShowOnScreen);
    m_row->hide();
    const QString help = PeopleBriefListContent::glimpseHelp(total);
    setToolTip(help);
    setAccessibleName(help);
}

QSize PeopleGlimpse::sizeHint() const
{
    return {m_row->sizeHint().width(), int(PeopleBriefListContent::glimpseHeight)};
}

QSize PeopleGlimpse::minimumSizeHint() const
{
    return {0, int(PeopleBriefListContent::glimpseHeight)};
}

void PeopleGlimpse::paintEvent(QPaintEvent *)
{
    const int rowHeight = m_row->hasHeightForWidth() ? m_row->heightForWidth(width()) : m_row->sizeHint().height();
    // The row gets its full height for this width, so its lines are not squeezed into the short
    // glimpse; the image simply ends earlier.
    m_row->resize(width(), qMax(rowHeight, height()));
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels: 300 by 26 at a ratio of 2 becomes 600 by 52. Setting
    // the ratio on it keeps the drawing below in logical coordinates.
    QImage picture(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn on the widget.
        QPainter inside(&picture);
        m_row->render(&inside, QPoint(), QRegion(QRect(QPoint(), size())), QWidget::DrawChildren);
        // Fades out downwards: opaque at the top, clear at the bottom.
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor(0, 0, 0, 255));
        fade.setColorAt(1, QColor(0, 0, 0, 0));
        // DestinationIn keeps the row's colours and scales their opacity by the gradient's alpha,
        // so the gradient's black never shows.
        inside.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        inside.fillRect(rect(), fade);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(), picture);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    paintFocusRing(painter, shape);
}
