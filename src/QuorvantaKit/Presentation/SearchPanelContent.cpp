/*
 * Turns the model's search state into display decisions. from takes a snapshot, body and
 * showsAskHint decide from it, and the other functions work on a query, a kind or a date alone.
 * Dates are converted to local time before formatting, and their wording follows the default
 * QLocale.
 */
#include "Presentation/SearchPanelContent.h"

#include "Presentation/SymbolName.h"
#include "Services/Search/SearchQuery.h"

#include <QLocale>

namespace SearchPanelContent {

State from(const AppModel &model)
{
    // The values are matched by position, so they must stay in the order of State's fields.
    return State{model.searchQuery(), model.searchHits(), model.isSearching(), model.searchAnswer(),
                 model.hasKavriKey()};
}

bool showsClear(const QString &query)
{
    return !query.isEmpty();
}

bool showsAsk(const QString &query, bool hasKavriKey)
{
    return !query.isEmpty() && hasKavriKey;
}

Body body(const State &state)
{
    if (state.isSearching)
        return Body::searching;
    if (state.hits.isEmpty())
        return Body::empty;
    return Body::list;
}

bool showsAskHint(const State &state, bool rowSelected)
{
    // Only the presence of an answer is tested, so one that is loading or holds an error hides the
    // hint too.
    return !state.answer && state.hasKavriKey && !rowSelected;
}

QStringList terms(const QString &query)
{
    return SearchQuery::terms(query);
}

QList<SearchIndex::Kind> drawnKinds(const QList<SearchIndex::Kind> &kinds)
{
    // Repeats keep their first place: note, meeting, prep, note becomes note, prep.
    QList<SearchIndex::Kind> out;
    for (SearchIndex::Kind kind : kinds)
        if (kind != SearchIndex::Kind::meeting && !out.contains(kind))
            out.append(kind);
    return out;
}

QString kindSymbol(SearchIndex::Kind kind)
{
    switch (kind) {
    case SearchIndex::Kind::meeting:
        return u"calendar"_symbol;
    case SearchIndex::Kind::prep:
        return u"doc.text"_symbol;
    case SearchIndex::Kind::note:
        return u"pencil"_symbol;
    case SearchIndex::Kind::brief:
        return u"sun.horizon"_symbol;
    }
    return u"calendar"_symbol;
}

bool usesUserColor(SearchIndex::Kind kind)
{
    return kind == SearchIndex::Kind::note;
}

QString dateLine(const QDateTime &at)
{
    // The zone is applied before the date is taken: 23:30 UTC on 1 March is 2 March at UTC+1.
    const QDate date = at.toLocalTime().date();
    const QLocale locale;
    // CJK locales write the day with its counter ("3월 2일", "3月2日"); the
    // others take the abbreviated month name and the plain day.
    switch (locale.language()) {
    case QLocale::Korean:
        return locale.toString(date, QStringLiteral("M월 d일"));
    case QLocale::Japanese:
    case QLocale::Chinese:
        return locale.toString(date, QStringLiteral("M月d日"));
    default:
        return locale.toString(date, QStringLiteral("MMM d"));
    }
}

QString weekdayLine(const QDateTime &at)
{
    // Uses the same conversion as dateLine, so both name the same day.
    return QLocale().toString(at.toLocalTime().date(), QStringLiteral("ddd"));
}

} // namespace SearchPanelContent
