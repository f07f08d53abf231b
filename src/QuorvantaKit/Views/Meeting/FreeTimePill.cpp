#include "Views/Meeting/FreeTimePill.h"

#include "Presentation/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal padding = 12;
constexpr qreal spacing = 4;
constexpr int pillHeight = 26;

QFont fontOf(int index)
{
    return Theme::font(11, index == 0 ? QFont::Medium : QFont::Normal);
}
} // namespace

FreeTimePill::FreeTimePill(QStringList texts, QWidget *parent) : QWidget(parent), m_texts(std::move(texts))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_texts.join(QLatin1Char(' ')));
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize FreeTimePill::sizeHint() const
{
    qreal width = 2 * padding;
    for (int i = 0; i < m_texts.size(); ++i)
        width += QFontMetricsF(fontOf(i)).horizontalAdvance(m_texts[i]) + (i ? spacing : 0);
    return {int(std::ceil(width)) + 1, pillHeight};
}

QSize FreeTimePill::minimumSizeHint() const
{
    // "Free" and a little of the rest always show.
    const qreal least = 2 * padding + QFontMetricsF(fontOf(0)).horizontalAdvance(m_texts.value(0)) + 24;
    return {int(std::ceil(least)), pillHeight};
}

void FreeTimePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Theme::Color::label, 0.025));
    painter.drawPath(shape);
    QPen dash(theme.color(Theme::Color::secondaryLabel, 0.35), 1);
    dash.setDashPattern({3, 3});
    painter.setPen(dash);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    painter.setPen(theme.color(Theme::Color::secondaryLabel));
    qreal x = padding;
    const qreal right = width() - padding;
    for (int i = 0; i < m_texts.size() && x < right; ++i) {
        const QFont font = fontOf(i);
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(m_texts[i], Qt::ElideRight, right - x);
        painter.setFont(font);
        painter.drawText(QPointF(x, (height() - metrics.height()) / 2 + metrics.ascent()), shown);
        x += metrics.horizontalAdvance(shown) + spacing;
    }
}
