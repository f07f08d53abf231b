#pragma once

// Readable failure messages for Qt values in GoogleTest. Force-included into
// every test source, so it only declares: including Qt here would define Qt's
// keywords ahead of headers (glib's) that use them as names.
#include <iosfwd>

class QString;
class QUrl;
class QByteArray;

void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QUrl &url, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);
