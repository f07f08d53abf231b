/*
 * Works out the header counts and each row's icon, help text and behaviour from the sources alone.
 * The help text asks opens first, so it promises opening only for rows that do.
 */
#include "Presentation/SourcesListContent.h"

#include "Presentation/SymbolName.h"

SourcesListContent::KindCounts SourcesListContent::kindCounts(const std::vector<PrepSource> &sources)
{
    KindCounts counts;
    for (const PrepSource &source : sources)
        if (source.kind == PrepSource::Kind::email)
            ++counts.emails;
    // Taken by subtraction, so the two counts add up to the total: 5 sources with 2 e-mails leave
    // 3.
    counts.slack = qsizetype(sources.size()) - counts.emails;
    return counts;
}

QString SourcesListContent::kindSymbol(PrepSource::Kind kind)
{
    return kind == PrepSource::Kind::slack ? u"number"_symbol : u"envelope.fill"_symbol;
}

bool SourcesListContent::opens(const PrepSource &source)
{
    if (!source.url || !source.url->isValid())
        return false;
    const QString scheme = source.url->scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

QString SourcesListContent::rowHelp(const PrepSource &source)
{
    return opens(source) ? tr("Open: %1").arg(source.title) : source.title;
}
