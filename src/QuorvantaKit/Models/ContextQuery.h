#pragma once

#include "Models/Meeting.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// Search terms for a meeting: the topic words of its title (or description),
// whether the title only names the people invited, and the mailbox and Slack
// searches that gather material for its prep note.
namespace ContextQuery {

// Lower-case words that never make a topic.
const QSet<QString> &stopwords();

// Words of letters, numbers and inner hyphens, at least two characters, not
// only numbers, not stop words, each once ignoring case; in order of
// appearance, at most `limit`.
QStringList keywords(const QString &text, int limit);

// At most four keywords of the title, or at most three of the description's
// first non-blank line when the title has none. `excluding` holds lower-case
// words that never count.
QStringList topicKeywords(const Meeting &meeting, const QSet<QString> &excluding);

// True when every topic keyword is a word of another attendee's name or
// address, or there are no topic keywords.
bool isPeopleTitle(const Meeting &meeting, const QSet<QString> &excluding);

// Up to three mailbox searches over the last `days` days.
QStringList gmailQueries(const Meeting &meeting, const std::optional<QString> &selfEmail, int days,
                         const QSet<QString> &excluding);

// The Slack search for the topic since `days` days before `now`; absent for a
// people title or a meeting without topic words.
std::optional<QString> slackQuery(const Meeting &meeting, int days, const QDateTime &now,
                                  const QSet<QString> &excluding,
                                  const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace ContextQuery
