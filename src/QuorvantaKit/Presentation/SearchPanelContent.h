#pragma once

#include "App/AppModel.h"
#include "Services/Search/SearchIndex.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the search bar and the results panel decide from the model's published
// search state, without a widget: which controls show, which body the panel
// draws, the terms to emphasise, the kind icons and the date lines of a row.
namespace SearchPanelContent {

// The model's search state at one moment.
struct State {
    QString query;
    QList<SearchIndex::Hit> hits;
    bool isSearching = false;
    std::optional<AppModel::SearchAnswer> answer;
    bool hasKavriKey = false;

    bool operator==(const State &) const = default;
};
State from(const AppModel &model);

// The bar's Clear button shows for any text, spaces included; the Ask button
// too, when a language model is configured.
bool showsClear(const QString &query);
bool showsAsk(const QString &query, bool hasKavriKey);

// The part of the panel under the answer card, tested in this order: a
// pending search hides stale hits; no hits; the list.
enum class Body { searching, empty, list };
Body body(const State &state);

// "↩ to ask Kavri" beside the count: only with a language model, no answer
// shown, and no row selected (Return then opens the row, not a question).
bool showsAskHint(const State &state, bool rowSelected = false);

// The terms the rows emphasise: the search's own normalisation of the query.
QStringList terms(const QString &query);

// The kind icons a row draws, in the order of `kinds`: every kind but meeting.
QList<SearchIndex::Kind> drawnKinds(const QList<SearchIndex::Kind> &kinds);
// The symbol of a kind's icon.
QString kindSymbol(SearchIndex::Kind kind);
// True for the kind whose icon takes the colour of the user's own words.
bool usesUserColor(SearchIndex::Kind kind);

// A row's date column in the current locale and the local zone: the
// abbreviated month with the day of the month ("Mar 2", "3월 2일"), and the
// abbreviated weekday ("Mon", "월").
QString dateLine(const QDateTime &at);
QString weekdayLine(const QDateTime &at);

} // namespace SearchPanelContent
