/*
 * Derives an avatar's letter and colour from the name alone, so "ana" and "Ana" both give "A" and
 * the same colour.
 */
#include "Presentation/AccountAvatarContent.h"

#include "Presentation/AvatarStackContent.h"
#include "Support/TextCut.h"


namespace AccountAvatarContent {

QString initial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    return TextCut::prefix(name, 1).toUpper();
}

Theme::Color colorName(const QString &name)
{
    return AvatarStackContent::colorName(name.toLower());
}

} // namespace AccountAvatarContent
