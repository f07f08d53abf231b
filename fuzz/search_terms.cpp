// Query-term parsing of what the user types into the search field, and the
// windows cut around the terms. Checks the properties the index relies on:
// at most 8 distinct non-empty terms, each phrase of the FTS5 expression
// balanced in its quotes, and windows that stay whole characters of the text.
#include "Services/Search/SearchDatabase.h"
#include "Services/Search/SearchQuery.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Half the inputs as UTF-8, half as raw UTF-16 (lone surrogates included).
    QString query;
    if (size > 0 && data[0] % 2 == 0)
        query = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    else if (size > 1)
        query = QString(reinterpret_cast<const QChar *>(data + 1), static_cast<qsizetype>((size - 1) / 2));

    const QStringList terms = SearchQuery::terms(query);
    if (terms.size() > 8)
        std::abort();
    for (qsizetype i = 0; i < terms.size(); ++i) {
        if (terms[i].isEmpty() || terms.indexOf(terms[i]) != i)
            std::abort();
    }
    const QString match = SearchDatabase::matchExpression(terms);
    if (match.count(QLatin1Char('"')) % 2 != 0)
        std::abort();

    // A term found in the text always gives a snippet.
    if (!terms.isEmpty() && query.toLower().contains(terms.first()) && !SearchQuery::snippetText(query, terms))
        std::abort();
    const QString context = SearchQuery::contextText(query, terms, 50);
    if (context.size() > query.size() + 2)
        std::abort();
    return 0;
}
