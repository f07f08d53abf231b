/*
 * Derives how the thumbs look and act from the last rating; tapRecords is the exact negation of
 * isChosen, so a thumb shown as chosen is one whose tap records nothing.
 */
#include "Presentation/RatingButtonsContent.h"

#include "Presentation/SymbolName.h"

namespace RatingButtonsContent {

bool isChosen(const std::optional<Rated> &rated, const QString &identity, bool good)
{
    // A rating of another identity counts as none.
    return rated && rated->identity == identity && rated->good == good;
}

bool tapRecords(const std::optional<Rated> &rated, const QString &identity, bool good)
{
    return !isChosen(rated, identity, good);
}

bool showsCaption(bool asks, bool hasRated)
{
    return asks && !hasRated;
}

QString symbol(bool good, bool chosen)
{
    const QString base = good ? u"hand.thumbsup"_symbol : u"hand.thumbsdown"_symbol;
    return chosen ? base + QStringLiteral(".fill") : base;
}

} // namespace RatingButtonsContent
