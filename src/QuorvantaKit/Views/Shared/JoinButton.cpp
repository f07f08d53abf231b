/*
 * Turns the icon button into one that opens a URL, replacing its label with the provider's badge.
 * The base gets no symbol and no action, because the click needs m_url and m_opener, which exist
 * only once the base is built.
 */
#include "Views/Shared/JoinButton.h"

#include "Models/MeetingProvider.h"
#include "Platform/BrowserOpener.h"
#include "Presentation/Theme.h"
#include "Views/Shared/ProviderBadge.h"

JoinButton::JoinButton(const QUrl &url, qreal size, std::shared_ptr<BrowserOpener> opener, QWidget *parent)
    : IconButton(QString(), tr("Join %1").arg(MeetingProvider(url).name()), size, {}, parent), m_url(url),
      m_opener(opener ? std::move(opener) : BrowserOpener::system())
{
    connect(this, &QAbstractButton::clicked, this, [this] { m_opener->open(m_url); });
}

void JoinButton::paintLabel(QPainter &painter, const QRectF &box)
{
    ProviderBadge::paint(painter, MeetingProvider(m_url), box, 16, false,
                         Theme::shared().color(Theme::Color::secondaryLabel));
}
