#pragma once

#include "Models/Meeting.h"
#include "Services/Google/EmailSnippet.h"
#include "Services/Slack/SlackMessage.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

// The prompts of a prep note and the text functions every generator built on
// the language model shares. Pure functions: they read only their arguments
// (and, where a prompt shows dates, the zone and locale passed in), and may
// run on any thread.
//
// Languages are passed around as the texts "Korean", "Japanese", "Chinese"
// and "English". The reader is never named in a generated text: the reader's
// names are turned into "you" before the material goes to the model, and
// phrases that cite the material are removed from the answer.
namespace PrepPrompt {

// What the prep-note generation searched for a note.
struct Searched {
    // The mailbox was searched and the search did not fail.
    bool email = false;
    // Slack was searched and the search did not fail.
    bool slack = false;
    qint64 emailDays = 0;
    qint64 slackDays = 0;

    bool operator==(const Searched &) const = default;
};

inline const QString korean = QStringLiteral("Korean");
inline const QString japanese = QStringLiteral("Japanese");
inline const QString chinese = QStringLiteral("Chinese");
inline const QString english = QStringLiteral("English");

// The language of a meeting from the scripts of its title: any Hangul makes
// it Korean, else any kana Japanese, else any CJK ideograph Chinese, else English.
QString language(const QString &title);
// The fixed sentence that follows a language's name in every prompt
// ("Write it in English." for any name but the three others).
QString languageInstruction(const QString &language);

// The system prompt of a prep note: the topic variant when there is material
// and a search that found it, the short variant otherwise.
QString system(bool hasSources, const Searched &searched, const QString &language);

// The user message of a prep note. Dates are written in `zone` and `locale`
// (the user's own by default).
QString userMessage(const Meeting &meeting, const std::vector<EmailSnippet> &emails,
                    const std::vector<SlackMessage> &slack, const std::optional<QString> &selfEmail,
                    const std::optional<QString> &selfName, const QStringList &otherNames, const Searched &searched,
                    const QString &language, const std::optional<QString> &readerNotes,
                    const QTimeZone &zone = QTimeZone::systemTimeZone(), const QLocale &locale = QLocale());

// Whether a text is written in a language, judged by the share of its
// letters (scalars of categories L and M) in that language's scripts. A text
// without letters counts as written in any language.
bool isWritten(const QString &language, const QString &text);

// The system prompt of the rewrite pass, which gets the first answer as its user message.
QString rewriteSystem(const QString &language);

// The names under which the reader appears in the material, longest first:
// each name whole and its first word, and the local part of the address
// (when it has at least three characters); only texts of two or more characters.
QStringList readerAliases(const std::optional<QString> &name, const std::optional<QString> &email,
                          const QStringList &extraNames);

// The text with every mention of an alias turned into the second person:
// the possessive into "your", the name with a Korean honorific or particle
// into "본인", and the name alone into "you". A mention must not stand
// inside a longer ASCII word; letter case is ignored.
QString secondPerson(const QString &text, const QStringList &aliases);

// The text without the phrases that cite mails, messages or Slack as the
// source, with sentence starts capitalised and double spaces made single.
QString stripSourceTalk(const QString &text);

} // namespace PrepPrompt
