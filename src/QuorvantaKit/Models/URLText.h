#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Reading and writing links as text. Reading is strict: the whole text must be
// a valid URL as it stands (nothing is percent-encoded first), so text with
// spaces or other characters a URL cannot hold gives no link.
namespace URLText {

std::optional<QUrl> read(const QString &text);
// The link's full text, as stored in records.
QString write(const QUrl &url);

} // namespace URLText
