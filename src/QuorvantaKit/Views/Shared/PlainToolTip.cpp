#include "Views/Shared/PlainToolTip.h"

#include <QTextDocument>

namespace PlainToolTip {

QString from(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // A paragraph of escaped text, a <br> per line break, runs of spaces kept.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace PlainToolTip
