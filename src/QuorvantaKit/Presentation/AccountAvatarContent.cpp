#include "Presentation/AccountAvatarContent.h"

#include "Presentation/AvatarStackContent.h"

#include <QTextBoundaryFinder>

namespace AccountAvatarContent {

QString initial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

Theme::Color colorName(const QString &name)
{
    return AvatarStackContent::colorName(name.toLower());
}

} // namespace AccountAvatarContent
