#pragma once

#include "App/AppModel.h"
#include "Services/Search/SearchIndex.h"

#include <QList>
#include <QString>

// What the answer card shows for an answer of the model: which body, the
// numbers the answer cites and the source rows they make.
namespace SearchAnswerContent {

// The numbers cited in square brackets ("[1]", "[2, 3]"), without repeats,
// in the order each first occurs. A marker has no space directly inside its
// brackets; a piece that does not read as a plain base-10 number (too large,
// holding a line break, non-ASCII digits) is skipped.
QList<qint64> citations(const QString &text);

// One source row: the cited number and the hit it names.
struct Source {
    qint64 number = 0;
    SearchIndex::Hit hit;

    bool operator==(const Source &) const = default;
};

// The cited numbers that name one of `hits` (1 is the first), in citation
// order. Numbers that name none (0, past the end) make no row.
QList<Source> sources(const QString &text, const QList<SearchIndex::Hit> &hits);

// The card's body: the first that applies.
enum class Body { loading, text, error, none };
Body body(const AppModel::SearchAnswer &answer);

// "[n]" as the source rows show it.
QString numberLabel(qint64 number);
// The source row's date: abbreviated month and day of month, in the current locale and zone.
QString dateLabel(const QDateTime &at);

} // namespace SearchAnswerContent
