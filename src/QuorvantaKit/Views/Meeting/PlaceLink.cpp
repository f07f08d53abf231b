/*
 * Shows a place as a button that hands its text to openMap, with a warning row beneath when there
 * is a travel warning. Both are fixed at construction; when either changes,
 * MeetingCard::refreshPlace() replaces the whole widget. Showing the widget is what starts the
 * prefetch.
 */
#include "Views/Meeting/PlaceLink.h"

#include "Presentation/PlaceLinkContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Tone.h"
#include "Views/Meeting/LinkLabelButton.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/PlainToolTip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

PlaceLink::PlaceLink(const QString &place, const std::optional<TravelWarning> &travel, bool compact,
                     MeetingServices services, QWidget *parent)
    : QWidget(parent), m_place(place), m_services(services.resolved()),
      m_button(new LinkLabelButton(u"mappin.and.ellipse"_symbol, place, compact, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_button);
    const QString help = PlaceLinkContent::placeHelp(place);
    m_button->setToolTip(PlainToolTip::from(help));
    m_button->setAccessibleName(help);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_services.openMap)
            m_services.openMap(m_place);
    });

    if (travel) {
        // Made only for a warning, so warning() being null means there is none. The glyph and text
        // get this widget as parent when they are added to its row.
        m_warning = new QWidget(this);
        auto *row = new QHBoxLayout(m_warning);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *glyph = new Glyph(u"exclamationmark.triangle.fill"_symbol, compact ? 9 : 10, QFont::DemiBold);
        glyph->setColor(Tone::warning());
        auto *text = ClampedText::meetingLine(travel->text(), Theme::font(11, QFont::Medium), Theme::Color::orange);
        row->addWidget(glyph, 0, Qt::AlignVCenter);
        // The stretch of 1 gives the text all the width the glyph leaves.
        row->addWidget(text, 1, Qt::AlignVCenter);
        const QString help = PlaceLinkContent::travelHelp(*travel);
        m_warning->setToolTip(PlainToolTip::from(help));
        m_warning->setAccessibleName(help);
        layout->addWidget(m_warning);
    }
}

void PlaceLink::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_prefetched && m_services.prefetchPlace) {
        // Show events come each time the widget reappears; the flag limits the prefetch to one per
        // widget, though a replacement PlaceLink asks again.
        m_prefetched = true;
        m_services.prefetchPlace(m_place);
    }
}
