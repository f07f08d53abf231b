#pragma once

#include "Presentation/Theme.h"

#include <QString>

// The letter and colour of an account's avatar without a photo.
namespace AccountAvatarContent {

// The first user-perceived character of the name, upper-cased; "?" for an empty name.
QString initial(const QString &name);
// The avatar palette colour of the lower-cased name (so letter case never changes it).
Theme::Color colorName(const QString &name);

} // namespace AccountAvatarContent
