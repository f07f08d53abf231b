/*
 * Lays a list of texts on one line and draws them in a dashed pill. The pieces method works out,
 * from the current width, which texts fit and where each begins; both painting and shownTexts ask
 * it, so what is reported is what is drawn. Nothing is cached, and a resize needs no extra
 * bookkeeping.
 */
#include "Views/Meeting/FreeTimePill.h"

#include "Presentation/FreeTimeRowContent.h"
#include "Presentation/Theme.h"
#include "Support/TextCut.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal pillPadding = 12;
constexpr qreal pillSpacing = 4;
constexpr int pillHeight = 26;

QFont fontOf(int index)
{
    return Theme::font(11, index == 0 ? QFont::Medium : QFont::Normal);
}

// The least of a text worth showing: its first character and "…".
QString leastOf(const QString &text)
{
    const QString first = TextCut::prefix(text, 1);
    return first.size() < text.size() ? first + QStringLiteral("…") : text;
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
    qreal width = 2 * pillPadding;
    for (int i = 0; i < m_texts.size(); ++i)
        width += QFontMetricsF(fontOf(i)).horizontalAdvance(m_texts[i]) + (i ? pillSpacing : 0);
    // Rounded up with a pixel to spare, so that at this width rounding does not cut the last text.
    return {int(std::ceil(width)) + 1, pillHeight};
}

QSize FreeTimePill::minimumSizeHint() const
{
    // "Free" and a little of the rest always show.
    const qreal least = 2 * pillPadding + QFontMetricsF(fontOf(0)).horizontalAdvance(m_texts.value(0)) + 24;
    // With no texts value(0) is an empty string and the least width is 12 + 12 + 24 = 48.
    return {int(std::ceil(least)), pillHeight};
}

// Walks from the left padding to the right one and stops at the first text that is cut or does not
// fit. It never skips a text and goes on, so piece i is always text i; paintEvent relies on this
// to pick the same font that was measured here.
QList<FreeTimePill::Piece> FreeTimePill::pieces() const
{
    QList<Piece> out;
    qreal x = pillPadding;
    const qreal right = width() - pillPadding;
    for (int i = 0; i < m_texts.size() && x < right; ++i) {
        const QFontMetricsF metrics(fontOf(i));
        if (m_texts[i] == FreeTimeRowContent::separator()) {
            // The separator with at least the start of the next text, or neither.
            if (i + 1 >= m_texts.size())
                break;
            const qreal next = QFontMetricsF(fontOf(i + 1)).horizontalAdvance(leastOf(m_texts[i + 1]));
            // Before "1 hr 30 min" the separator needs its own width, the gap of 4 and the width
            // of "1…".
            if (x + metrics.horizontalAdvance(m_texts[i]) + pillSpacing + next > right)
                break;
        }
        const QString shown = metrics.elidedText(m_texts[i], Qt::ElideRight, right - x);
        if (shown.isEmpty() || shown == QStringLiteral("…"))
            break;
        out.append({shown, x});
        x += metrics.horizontalAdvance(shown) + pillSpacing;
        if (shown != m_texts[i])
            break;
    }
    return out;
}

QStringList FreeTimePill::shownTexts() const
{
    QStringList out;
    for (const Piece &piece : pieces())
        out.append(piece.text);
    return out;
}

void FreeTimePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    // Inset by half a pixel so the 1-wide border falls on whole pixels and is not clipped at the
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Theme::Color::label, 0.025));
    painter.drawPath(shape);
    QPen dash(theme.color(Theme::Color::secondaryLabel, 0.35), 1);
    // Dashes are counted in pen widths: 3 on and 3 off at width 1.
    dash.setDashPattern({3, 3});
    painter.setPen(dash);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    painter.setPen(theme.color(Theme::Color::secondaryLabel));
    const QList<Piece> shown = pieces();
    for (int i = 0; i < shown.size(); ++i) {
        const QFont font = fontOf(i);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        // drawText takes the baseline: with a text height of 14 and an ascent of 11, it lies at
        // (26 - 14) / 2 + 11 = 17.
        painter.drawText(QPointF(shown[i].x, (height() - metrics.height()) / 2 + metrics.ascent()), shown[i].text);
    }
}
