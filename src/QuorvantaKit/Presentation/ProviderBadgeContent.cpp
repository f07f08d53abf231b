/*
 * Chooses the glyph, scale and weight of a provider's badge from a switch, and separately whether
 * a square is drawn behind it, which depends on BrandColor having a colour for the provider.
 */
#include "Presentation/ProviderBadgeContent.h"

#include "Presentation/BrandColor.h"
#include "Presentation/SymbolName.h"

namespace ProviderBadgeContent {

Mark mark(MeetingProvider provider)
{
    using Kind = Mark::Kind;
    switch (provider.value()) {
    case MeetingProvider::teams: return {Kind::letter, QStringLiteral("T"), 0.66, QFont::Black};
    case MeetingProvider::webex: return {Kind::letter, QStringLiteral("W"), 0.66, QFont::Black};
    case MeetingProvider::chime: return {Kind::letter, QStringLiteral("C"), 0.66, QFont::Black};
    case MeetingProvider::slack: return {Kind::symbol, u"number"_symbol, 0.6, QFont::Black};
    case MeetingProvider::googleMeet:
    case MeetingProvider::zoom: return {Kind::symbol, u"video.fill"_symbol, 0.5, QFont::DemiBold};
    case MeetingProvider::other: break;
    }
    // Reached for other and for any value without a case; the symbol is larger here, 0.7 of the
    // side instead of 0.5.
    return {Kind::symbol, u"video.fill"_symbol, 0.7, QFont::DemiBold};
}

bool hasSquare(MeetingProvider provider)
{
    return BrandColor::of(provider).has_value();
}

qreal cornerRadius(qreal size)
{
    // A badge of side 20 gets a radius of 5.2.
    return 0.26 * size;
}

} // namespace ProviderBadgeContent
