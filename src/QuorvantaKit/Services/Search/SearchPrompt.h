#pragma once

#include "Services/Search/SearchIndex.h"
#include "Services/Search/SearchModel.h"
#include "Support/Async.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// A short answer to a typed question, written by the language model from the
// user's own records with numbered citations. A thin search is widened with
// keywords the model extracts from the question; the hits become the numbered
// RECORDS of the prompt, and the answer always carries at least one citation.
namespace SearchPrompt {

struct Result {
    // Absent when no record was found.
    std::optional<QString> text;
    // The records behind the answer, at most 8; citation [n] is element n - 1.
    QList<SearchIndex::Hit> hits;
    // The keyword search ran.
    bool expanded = false;

    bool operator==(const Result &) const = default;
};

// Searches, widens, asks the model and returns the answer. The keyword
// request's failure is ignored; the answer request's failure is thrown.
QCoro::Task<Result> answer(QString question, std::shared_ptr<SearchIndex> index, std::shared_ptr<SearchModel> model,
                           QDateTime now, Async::Context context = {});

// The system message of the keyword request.
QString keywordPrompt();
// At most 8 keywords from the JSON object {"keywords": [...]} somewhere in the reply.
QStringList parseKeywords(const QString &reply);
// "Korean", "Japanese", "Chinese" or "English", by the script of the text's characters.
QString language(const QString &text);
// The line that tells the model to write in that language.
QString languageLine(const QString &language);
// The answer's system prompt.
QString system(const QString &language);
// The answer's user prompt: today, the numbered records and the question. Dates
// are written for `locale` in `zone`.
QString user(const QString &question, const QList<SearchIndex::Hit> &hits, const QDateTime &now, const QString &language,
             const QLocale &locale = QLocale(), const QTimeZone &zone = QTimeZone::systemTimeZone());
// The text followed by " [1]" when it has no citation (and there are hits to cite).
QString ensureCitation(const QString &text, const QList<SearchIndex::Hit> &hits);

// The longest answer text the card is given, in UTF-16 units: the answer is
// asked for in at most 700 tokens, and a longer text would cost seconds to lay out.
inline constexpr qsizetype maxAnswerLength = 32 * 1024;
// The text, or for a longer one its start up to the last line break in the
// limit's second half (else the last whole character in the limit) followed
// by "…".
QString capped(const QString &text);

} // namespace SearchPrompt
