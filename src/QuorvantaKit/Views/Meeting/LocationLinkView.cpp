/*
 * Shows a location link as one LinkLabelButton, with a map pin for a map page and a link symbol
 * for anything else, and sends its click through open(). The link and the resolved services are
 * fixed at construction, so a changed link needs a new view; MeetingCard::refreshPlace() makes
 * one.
 */
#include "Views/Meeting/LocationLinkView.h"

#include "Presentation/PlaceLinkContent.h"
#include "Presentation/SymbolName.h"
#include "Support/Log.h"
#include "Views/Meeting/LinkLabelButton.h"
#include "Views/Shared/PlainToolTip.h"

#include <QVBoxLayout>

LocationLinkView::LocationLinkView(const LocationLink &link, bool compact, MeetingServices services, QWidget *parent)
    : QWidget(parent), m_link(link), m_services(services.resolved()),
      m_button(new LinkLabelButton(link.isMap ? u"mappin.and.ellipse"_symbol : u"link"_symbol, link.label, compact, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setToolTip(PlainToolTip::from(LocationLink::short_(link.url)));
    m_button->setAccessibleName(PlaceLinkContent::linkAccessibleName(link));
    connect(m_button, &QAbstractButton::clicked, this, [this] { open(); });
}

bool LocationLinkView::open()
{
    // Written before the browser is asked, so the entry exists even when openLink() returns false.
    Log::shared().write(Log::Level::info, Log::Category::ui, QStringLiteral("location_link.opened"), std::nullopt,
                        PlaceLinkContent::openedFields(m_link));
    return m_services.openLink(m_link.url);
}
