#pragma once

#include <QString>

// A symbol name of the icon registry (SymbolIcons), written u"calendar"_symbol.
// Writing every symbol name this way lets a test find them all and check that
// each one is registered.
inline QString operator""_symbol(const char16_t *text, size_t length)
{
    return QString::fromUtf16(text, qsizetype(length));
}
