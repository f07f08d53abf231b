#include "Models/URLText.h"

namespace URLText {

std::optional<QUrl> read(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    // The address as its written form reads back: a text whose parts Qt
    // re-encodes when writing (a "#" inside the fragment, say) would
    // otherwise read back as a different address after a save.
    QUrl url(write(parsed), QUrl::StrictMode);
    if (!url.isValid() || write(url) != write(parsed))
        return std::nullopt;
    return url;
}

QString write(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace URLText
