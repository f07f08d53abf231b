#pragma once

#include "Models/MeetingProvider.h"

#include <QColor>

#include <optional>

// The brand colour of a video-call service (the same in light and dark);
// none for `other`, which is drawn without a badge.
namespace BrandColor {
std::optional<QColor> of(MeetingProvider provider);
} // namespace BrandColor
