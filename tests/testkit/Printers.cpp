/*
 * Quotes strings and byte arrays in GoogleTest messages, so that an empty value or a trailing
 * space stays visible, and prints addresses bare.
 */
#include "testkit/Printers.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <ostream>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QUrl &url, std::ostream *os)
{
    *os << url.toString().toStdString();
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}
