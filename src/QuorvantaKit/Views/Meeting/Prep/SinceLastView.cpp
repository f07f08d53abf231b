/*
 * Shows a dated recap as a tinted panel with a heading, wrapped text and an accent bar. The
 * constructor lays out empty labels, and refresh() fills them from the stored recap and the theme,
 * at construction, on new data and on a theme change. The panel and bar are not widgets but are
 * painted behind the labels.
 */
#include "Views/Meeting/Prep/SinceLastView.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/WrappingPolicy.h"
#include "Views/Shared/LabelColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// The layout margin also leaves room for the bar: it covers x 0 to 3 and the labels start at 8,
// leaving a gap of 5.
constexpr int inset = 8;
constexpr qreal barWidth = 3;
constexpr qreal barInset = 6;
} // namespace

SinceLastView::SinceLastView(const PrepNote::SinceLast &since, QWidget *parent) : QWidget(parent), m_since(since)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(4);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(4);
    m_icon = new QLabel(this);
    m_title = new QLabel(tr("SINCE LAST TIME"), this);
    QFont titleFont = Theme::font(10, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_title->setFont(titleFont);
    m_date = new QLabel(this);
    m_date->setFont(Theme::font(10, QFont::Medium));
    heading->addWidget(m_icon, 0, Qt::AlignVCenter);
    heading->addWidget(m_title, 0, Qt::AlignVCenter);
    heading->addWidget(m_date, 0, Qt::AlignVCenter);
    heading->addStretch();
    column->addLayout(heading);

    m_text = new QLabel(this);
    m_text->setFont(Theme::font(12));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setSizePolicy(wrappingPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    column->addWidget(m_text);

    connect(&Theme::shared(), &Theme::changed, this, &SinceLastView::refresh);
    // Runs after the labels exist, as it writes to each of them without a check.
    refresh();
}

void SinceLastView::setSince(const PrepNote::SinceLast &since)
{
    m_since = since;
    refresh();
}

QString SinceLastView::dateText(const QDateTime &previousDate, const QLocale &locale)
{
    // Converted to local time before the day is taken, since the two can differ: 23:30 UTC on May
    // 1 is already May 2 at UTC+9.
    const QDate date = previousDate.toLocalTime().date();
    // Korean writes number and unit for both parts, so May 2 becomes "5월 2일"; other languages use
    // the abbreviated month name and the day.
    const QString shown = locale.language() == QLocale::Korean ? locale.toString(date, QStringLiteral("M월 d일"))
                                                               : locale.toString(date, QStringLiteral("MMM d"));
    return tr("· %1").arg(shown);
}

void SinceLastView::refresh()
{
    const QColor teal = Theme::shared().color(Theme::Color::teal);
    // The colour is baked into the pixmap, so it has to be drawn again when the theme changes. The
    // device pixel ratio keeps it sharp on high-density screens.
    m_icon->setPixmap(Glyph::pixmap(u"arrow.triangle.2.circlepath"_symbol, 12, 10, teal, devicePixelRatioF()));
    for (QLabel *label : {m_title, m_date})
        setLabelColor(label, teal);
    m_date->setText(dateText(m_since.previousDate));
    m_text->setText(m_since.text);
    setLabelColor(m_text, Theme::shared().color(Theme::Color::label));
    m_text->setAccessibleName(m_since.text);
    update();
}

void SinceLastView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Theme &theme = Theme::shared();
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(panel, theme.color(Theme::Color::teal, 0.08));
    // The bar stops 6 short of the top and bottom: at height 40 it runs from 6 to 34, 28 long.
    // Below height 12 the result would be negative, so it is held at 0.
    const QRectF bar(0, barInset, barWidth, qMax<qreal>(0, height() - 2 * barInset));
    QPainterPath accent;
    accent.addRoundedRect(bar, 1.5, 1.5);
    painter.fillPath(accent, theme.color(Theme::Color::teal, 0.6));
}
