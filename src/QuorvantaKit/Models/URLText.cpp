#include "Models/URLText.h"

namespace URLText {

std::optional<QUrl> read(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString write(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace URLText
