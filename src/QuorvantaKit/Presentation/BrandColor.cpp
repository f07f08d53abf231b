/*
 * Maps a provider to a fixed colour that does not depend on the theme; callers must handle the
 * empty result.
 */
#include "Presentation/BrandColor.h"

namespace BrandColor {

std::optional<QColor> of(MeetingProvider provider)
{
    switch (provider.value()) {
    case MeetingProvider::googleMeet: return QColor::fromRgbF(0.0f, 0.67f, 0.28f);
    case MeetingProvider::zoom: return QColor::fromRgbF(0.04f, 0.36f, 1.0f);
    case MeetingProvider::teams: return QColor::fromRgbF(0.36f, 0.37f, 0.78f);
    case MeetingProvider::webex: return QColor::fromRgbF(0.03f, 0.62f, 0.82f);
    case MeetingProvider::chime: return QColor::fromRgbF(0.24f, 0.55f, 0.9f);
    case MeetingProvider::slack: return QColor::fromRgbF(0.29f, 0.08f, 0.29f);
    case MeetingProvider::other: return std::nullopt;
    }
    // Reached only when the value matches none of the cases; such a provider is treated like
    // `other`, without a badge.
    return std::nullopt;
}

} // namespace BrandColor
