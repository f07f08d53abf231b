#pragma once

// The "since last time" recap of a recurring meeting: what was covered,
// decided or left open at the previous occurrence, and what is new since,
// in at most two sentences. Made from the prep note stored for the previous
// occurrence, the mails that hold its meeting notes and the mails on the
// meeting's topic that arrived since; the language model writes it. Gives
// nothing when there is no previous occurrence, no material or nothing new;
// never fails (a cancellation of the calling run excepted).

#include "Models/Meeting.h"
#include "Services/AI/KavriClient.h"
#include "Services/AI/PrepNote.h"
#include "Services/AI/PrepNoteReader.h"
#include "Services/Google/CalendarService.h"
#include "Services/Google/GmailService.h"
#include "Support/Async.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

namespace RecurringContext {

// What a recap is made from.
struct Material {
    Meeting previous;
    // The text of the prep note stored for the previous occurrence.
    std::optional<QString> previousNote;
    // Mails that hold notes of the previous occurrence (at most 2).
    std::vector<GmailService::MessageMeta> notesEmails;
    // Mails on the topic since the previous occurrence ended (at most 5),
    // without those whose subject is a notes mail's subject.
    std::vector<GmailService::MessageMeta> newEmails;

    bool operator==(const Material &) const = default;
};

// The mail-search topic clause of a meeting built without the given words; none without topic words.
using TopicFilter = std::function<std::optional<QString>(const Meeting &, const QSet<QString> &)>;
// The stored prep note of a meeting id, whatever its version.
using NoteLookup = std::function<std::optional<PrepNote>(const QString &)>;

// Where a recap reads from.
struct Sources {
    CalendarService calendar;
    GmailService gmail;
    NoteLookup storedNote;
    TopicFilter topicFilter;
    // The user's zone and locale: search dates and the dates in the message.
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale = QLocale();

    // The signed-in account's calendar and mailbox and the shared prep notes.
    static Sources shared();
};

inline constexpr int lookBackDays = 45;
inline constexpr int notesMailCount = 2;
inline constexpr int newMailCount = 5;
inline constexpr int previousNoteCut = 700;
inline constexpr int notesSnippetCut = 300;
inline constexpr int newSnippetCut = 220;
inline constexpr int maxTokens = 500;
inline constexpr double temperature = 0.2;

// The recap of the meeting for the reader, in the language, or nothing.
// gmailAllowed: the account granted read access to the mailbox.
QCoro::Task<std::optional<PrepNote::SinceLast>> sinceLast(Meeting meeting, PrepNoteReader reader, QString language,
                                                          bool gmailAllowed, KavriClient kavri, Sources sources,
                                                          Async::Context context = {});

// --- The pieces, for tests ---

// The date of an instant in the zone as Gmail's "after:" operator reads it: "yyyy/MM/dd".
QString gmailDate(const QDateTime &instant, const QTimeZone &zone);
// The two mail searches of a recap.
QString notesQuery(const QString &topic, const Meeting &previous, const QTimeZone &zone);
QString newMailQuery(const QString &topic, const Meeting &previous, const QTimeZone &zone);
QString systemPrompt(const QString &language);
QString userMessage(const Meeting &meeting, const Material &material, const QStringList &aliases,
                    const QString &language, const QTimeZone &zone, const QLocale &locale);
// The month abbreviation and day number of an instant ("Mar 5").
QString dayText(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
// The answer as a recap: trimmed, source talk removed, the reader's Korean
// forms made "본인"; nothing when empty or when it says NONE.
std::optional<QString> clean(const QString &answer);

} // namespace RecurringContext
