/*
 * Turns a gap's start and end into texts once, in the constructor, and lays out the start time, a
 * cup and the pill that shows the rest. The row keeps the whole texts, while the pill cuts them to
 * its width when it paints.
 */
#include "Views/Meeting/FreeTimeRow.h"

#include "Presentation/AgendaRowContent.h"
#include "Presentation/FreeTimeRowContent.h"
#include "Presentation/SymbolName.h"
#include "Views/Meeting/FreeTimePill.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/Glyph.h"

#include <QHBoxLayout>

FreeTimeRow::FreeTimeRow(const QDateTime &start, const QDateTime &end, const QTimeZone &zone, QWidget *parent)
    : QWidget(parent)
{
    // The length is passed in seconds: a gap of 90 minutes gives 5,400,000 ms and so 5400.0.
    m_texts = {FreeTimeRowContent::freeWord(), FreeTimeRowContent::separator(),
               FreeTimeRowContent::length(double(start.msecsTo(end)) / 1000.0), FreeTimeRowContent::separator(),
               FreeTimeRowContent::until(end, zone)};
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    const QString startText = AgendaRowContent::timeText(start, zone);
    auto *time = ClampedText::meetingLine(startText, Theme::font(12, QFont::Medium),
                                 Theme::Color::secondaryLabel);
    // A fixed width lines up the cups and pills of rows below each other, whatever the time reads.
    time->setFixedWidth(62);
    layout->addWidget(time, 0, Qt::AlignVCenter);
    auto *cup = new Glyph(u"cup.and.saucer"_symbol, 9);
    cup->setColor(Theme::shared().color(Theme::Color::tertiaryLabel));
    layout->addWidget(cup, 0, Qt::AlignVCenter);
    m_pill = new FreeTimePill(m_texts);
    layout->addWidget(m_pill, 1, Qt::AlignVCenter);
    setAccessibleName(startText + QLatin1Char(' ') + m_texts.join(QLatin1Char(' ')));
}

QRect FreeTimeRow::pillRect() const
{
    return m_pill->geometry();
}
