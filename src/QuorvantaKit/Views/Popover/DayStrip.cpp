/*
 * Builds one row of widgets in a horizontal layout and makes it anew whenever values arrive.
 * setContent empties the row through clear, then adds caption, brief button, chips and overflow
 * label, so the order of its addWidget calls is the order on screen. m_brief, m_more and m_chips
 * point into the current row and are reset with it, which lets the theme handler and moreText test
 * m_more for null.
 */
#include "Views/Popover/DayStrip.h"

#include "Presentation/DayStripContent.h"
#include "Presentation/Theme.h"
#include "Views/Popover/AllDayChip.h"
#include "Views/Popover/BriefIconButton.h"
#include "Views/Shared/SectionLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int stripSpacing = 8;
constexpr int stripHeight = 24;
} // namespace

DayStrip::DayStrip(std::vector<Meeting> allDay, std::optional<QString> countLabel,
                   std::optional<BriefButtonState> brief, QWidget *parent)
    : QWidget(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(stripSpacing);
    setMinimumHeight(stripHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setContent(std::move(allDay), std::move(countLabel), std::move(brief));
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        if (m_more)
            colourMore();
    });
}

void DayStrip::colourMore()
{
    QPalette palette = m_more->palette();
    palette.setColor(QPalette::WindowText, Theme::shared().color(Theme::Color::secondaryLabel));
    m_more->setPalette(palette);
}

void DayStrip::clear()
{
    // takeAt hands over the layout item but leaves the widget to its parent, so both are disposed
    // of here. The widget goes by deleteLater because a redraw can start inside a handler of one
    // of these children. Spacers have no widget.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_brief = nullptr;
    m_more = nullptr;
    m_chips.clear();
}

void DayStrip::setContent(std::vector<Meeting> allDay, std::optional<QString> countLabel,
                          std::optional<BriefButtonState> brief)
{
    // The brief button survives a redraw so its hover state and focus stay.
    BriefIconButton *keep = nullptr;
    if (m_brief && brief) {
        keep = m_brief;
        // Once out of the layout the button is missed by clear, which would otherwise schedule it
        // for deletion.
        m_row->removeWidget(keep);
        m_brief = nullptr;
    }
    clear();
    if (countLabel)
        m_row->addWidget(new SectionLabel(*countLabel, std::nullopt, this), 0, Qt::AlignVCenter);
    if (brief) {
        if (keep) {
            keep->setState(std::move(*brief));
            m_brief = keep;
        } else {
            m_brief = new BriefIconButton(std::move(*brief), this);
        }
        m_row->addWidget(m_brief, 0, Qt::AlignVCenter);
    }
    const DayStripContent::Chips chips = DayStripContent::chips(qsizetype(allDay.size()));
    // Needs chips.shown to be at most allDay.size(), since the index is not checked.
    for (qsizetype i = 0; i < chips.shown; ++i) {
        auto *chip = new AllDayChip(allDay[std::size_t(i)].title, this);
        chip->setObjectName(allDay[std::size_t(i)].id);
        m_chips.append(chip);
        m_row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    if (chips.more) {
        m_more = new QLabel(*chips.more, this);
        m_more->setFont(Theme::font(11, QFont::Medium));
        colourMore();
        m_row->addWidget(m_more, 0, Qt::AlignVCenter);
    }
    m_row->addSpacing(stripSpacing);
    // The stretch takes the spare width, so the row's contents keep to the leading edge.
    m_row->addStretch(1);
}

QStringList DayStrip::chipTitles() const
{
    QStringList titles;
    // The cast holds because setContent appends nothing but AllDayChip objects.
    for (QWidget *chip : m_chips)
        titles.append(static_cast<AllDayChip *>(chip)->title());
    return titles;
}

QString DayStrip::moreText() const
{
    return m_more ? m_more->text() : QString();
}
