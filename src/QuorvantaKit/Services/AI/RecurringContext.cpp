/*
 * Makes the recap in one coroutine, sinceLast, with the other functions as its steps. It finds the
 * previous occurrence, gathers the stored note and two mail searches into a Material, turns that
 * into a system prompt and a user message, asks the model and cleans the answer. Each stage can
 * end the run with no recap, and most such ends are logged with their reason. Cancellation is
 * different: the token is checked after the awaits so that it leaves as an exception and is not
 * taken for an empty result.
 */
#include "Services/AI/RecurringContext.h"

#include "Services/AI/DateStyle.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/AI/PrepPrompt.h"
#include "Support/TextCut.h"

#include <QRegularExpression>
#include <QSet>

namespace RecurringContext {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// The text whole when it holds at most `limit` characters, else its first
// `limit` characters trimmed and followed by "…".
QString cut(const QString &text, int limit)
{
    // Counts characters through TextCut rather than QString's UTF-16 units. A shortened text can
    // be one character over the limit, as the ellipsis is added after the cut.
    if (TextCut::characterCount(text) <= limit)
        return text;
    return TextCut::prefix(text, limit).trimmed() + ellipsis;
}

void logResult(const Async::Context &context, const QString &result)
{
    context.log(Log::Level::debug, Log::Category::prep, QStringLiteral("since_last"), std::nullopt,
                Log::Fields{{QStringLiteral("result"), result}});
}

// One mail search; a failure counts as no mail, without a log entry.
QCoro::Task<std::vector<GmailService::MessageMeta>> recentOrNone(GmailService gmail, QString query, int max,
                                                                 Async::Context context)
{
    try {
        // The catch below also swallows a cancellation, so the caller has to check the token
        // itself once the search returns.
        co_return co_await gmail.recent(query, max, context);
    } catch (...) {
        co_return std::vector<GmailService::MessageMeta>{};
    }
}

QString mailLines(const std::vector<GmailService::MessageMeta> &mails, int snippetCut, const QStringList &aliases,
                  const QTimeZone &zone, const QLocale &locale)
{
    QString out;
    for (const auto &mail : mails) {
        // A mail without a date keeps its line, with the date column left blank.
        const QString date = mail.date ? dayText(*mail.date, zone, locale) : QString();
        // The snippet is cut before the reader's names are replaced, so the limit counts the
        // mail's own characters.
        out += QStringLiteral("- ") + date + QStringLiteral(" | ") + PrepPrompt::secondPerson(mail.subject, aliases)
            + QStringLiteral(" | ") + PrepPrompt::secondPerson(cut(mail.snippet, snippetCut), aliases)
            + QStringLiteral("\n");
    }
    return out;
}

} // namespace

Sources Sources::shared()
{
    // The note service is looked up at each call, not captured when the Sources is made.
    NoteLookup stored = [](const QString &meetingID) { return PrepNoteService::shared().anyCached(meetingID); };
    return Sources{CalendarService::forSignedInUser(), GmailService::forSignedInUser(), std::move(stored),
                   PrepNoteService::defaultTopicFilter(), QTimeZone::systemTimeZone(), QLocale()};
}

QString gmailDate(const QDateTime &instant, const QTimeZone &zone)
{
    // The C locale keeps the digits and separators fixed whatever the user's locale. The zone
    // matters near midnight: 23:30 UTC on March 4 is 2024/03/05 in Seoul.
    return QLocale::c().toString(instant.toTimeZone(zone).date(), QStringLiteral("yyyy/MM/dd"));
}

QString notesQuery(const QString &topic, const Meeting &previous, const QTimeZone &zone)
{
    // The braces are Gmail's "any of these" group. The search starts a day before the meeting, so
    // for one on March 5 it reads after:2024/03/04 and takes in mail from the meeting's own day.
    // Mails with an .ics attachment, which is how invitations come, are left out.
    return topic + QStringLiteral(" {\"Notes by Gemini\" 회의록 \"meeting notes\" notes} after:")
        + gmailDate(previous.start.addSecs(-86400), zone) + QStringLiteral(" -filename:ics");
}

QString newMailQuery(const QString &topic, const Meeting &previous, const QTimeZone &zone)
{
    // Starts from the day the previous occurrence ended, not the day before it as the notes search
    // does. The date has no time of day, so the bound is only as fine as a day.
    return topic + QStringLiteral(" after:") + gmailDate(previous.end, zone) + QStringLiteral(" -filename:ics");
}

QString dayText(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    // The locale's abbreviated date without its year: "MMM d, yyyy" gives
    // "MMM d", "yyyy년 MMM d일" gives "MMM d일", "yyyy年M月d日" gives "M月d日".
    static const QRegularExpression year(QStringLiteral(",?\\s*y+(年|년|\\.)?\\s*"));
    // The year is removed from the format pattern, not from the finished text, so the locale's
    // order and month names stay. A pattern that held nothing but the year falls back to "MMM d".
    QString format = DateStyle::abbreviatedDateFormat(locale);
    format.remove(year);
    format = format.trimmed();
    if (format.isEmpty())
        format = QStringLiteral("MMM d");
    return locale.toString(instant.toTimeZone(zone).date(), format);
}

QString systemPrompt(const QString &language)
{
    // The word NONE asked for here is what clean() recognises as "no recap"; the two must change
    // together.
    return QStringLiteral("You connect a recurring meeting with its previous occurrence. Always write in ") + language
        + QStringLiteral(". ") + PrepPrompt::languageInstruction(language)
        + QStringLiteral("\nWrite at most 2 short sentences (under 40 words in total): first what was covered, decided, "
                         "or left open last time; then what is new since then (updates, decisions, new requests). If "
                         "the material has nothing useful, reply exactly NONE.\n")
        + QStringLiteral("Rules:\n")
        + QStringLiteral("- Use only the material provided. Never invent facts, names, dates, or numbers.\n")
        + QStringLiteral("- The reader appears as \"you\" / \"your\" / \"본인\". Address them directly; in Korean, "
                         "Japanese, or Chinese leave the subject out. Never name the reader.\n")
        + QStringLiteral("- Never mention where information came from (no \"according to emails\", \"the notes "
                         "say\", \"이메일에 따르면\").\n")
        + QStringLiteral("- No headings, bullets, markdown, or preamble.");
}

QString userMessage(const Meeting &meeting, const Material &material, const QStringList &aliases,
                    const QString &language, const QTimeZone &zone, const QLocale &locale)
{
    // Titles, subjects, snippets and the note all pass through secondPerson, so the model sees the
    // reader as the "you" that the system prompt describes. Sections without material are left out
    // entirely, so no empty heading invites the model to fill it.
    QString out = QStringLiteral("MEETING: ") + PrepPrompt::secondPerson(meeting.title, aliases) + QStringLiteral(" (")
        + dayText(meeting.start, zone, locale) + QStringLiteral(")\n");
    out += QStringLiteral("PREVIOUS OCCURRENCE: ") + dayText(material.previous.start, zone, locale)
        + QStringLiteral("\n");
    if (material.previousNote) {
        out += QStringLiteral("\nBriefing prepared before last time:\n")
            + PrepPrompt::secondPerson(cut(*material.previousNote, previousNoteCut), aliases) + QStringLiteral("\n");
    }
    if (!material.notesEmails.empty()) {
        out += QStringLiteral("\nNotes from last time:\n");
        out += mailLines(material.notesEmails, notesSnippetCut, aliases, zone, locale);
    }
    if (!material.newEmails.empty()) {
        out += QStringLiteral("\nNew since last time:\n");
        out += mailLines(material.newEmails, newSnippetCut, aliases, zone, locale);
    }
    // The language is stated again at the end, after material that may be in other languages.
    out += QStringLiteral("\nWrite it now, in ") + language + QStringLiteral(". ")
        + PrepPrompt::languageInstruction(language);
    return out;
}

std::optional<QString> clean(const QString &answer)
{
    QString text = PrepNoteService::readerForms(PrepPrompt::stripSourceTalk(answer.trimmed())).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // "NONE", "none.", " None! " all mean no recap.
    QString upper = text.toUpper();
    // Strips punctuation from both ends of the upper-cased copy: "none." gives "NONE." with end
    // moved from 5 to 4, which leaves "NONE". Only a whole answer counts, so "None of the items
    // moved" is kept. The bounds must not be used on `text`, as upper-casing can change the length
    // ("ß" becomes "SS").
    qsizetype begin = 0;
    qsizetype end = upper.size();
    while (begin < end && upper.at(begin).isPunct())
        ++begin;
    while (end > begin && upper.at(end - 1).isPunct())
        --end;
    if (upper.mid(begin, end - begin) == QStringLiteral("NONE"))
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<PrepNote::SinceLast>> sinceLast(Meeting meeting, PrepNoteReader reader, QString language,
                                                          bool gmailAllowed, KavriClient kavri, Sources sources,
                                                          Async::Context context)
{
    // A meeting outside a series ends here before any request is made, and without a log entry.
    if (!meeting.recurringEventID)
        co_return std::nullopt;

    const std::optional<Meeting> previous =
        co_await sources.calendar.previousOccurrence(meeting, lookBackDays, context);
    // Checked before the result is read, so a cancelled run is not logged as "no_previous".
    context.token.throwIfCancelled();
    if (!previous) {
        logResult(context, QStringLiteral("no_previous"));
        co_return std::nullopt;
    }

    Material material;
    material.previous = *previous;
    // Both lookups in Sources may be left unset; calling an empty std::function would throw.
    if (sources.storedNote) {
        if (const std::optional<PrepNote> note = sources.storedNote(previous->id))
            material.previousNote = note->text;
    }

    // Without mailbox access, a filter or topic words there is no topic, and the recap rests on
    // the stored note alone.
    const std::optional<QString> topic =
        gmailAllowed && sources.topicFilter ? sources.topicFilter(meeting, reader.searchExclusions()) : std::nullopt;
    if (topic) {
        const QString notesSearch = notesQuery(*topic, *previous, sources.zone);
        const QString newSearch = newMailQuery(*topic, *previous, sources.zone);
        // QCoro tasks start running when they are called, so both searches are under way before
        // the first co_await and the wait is about that of the slower one.
        QCoro::Task<std::vector<GmailService::MessageMeta>> notesTask =
            recentOrNone(sources.gmail, notesSearch, notesMailCount, context);
        QCoro::Task<std::vector<GmailService::MessageMeta>> newTask =
            recentOrNone(sources.gmail, newSearch, newMailCount, context);
        const std::vector<GmailService::MessageMeta> notes = co_await std::move(notesTask);
        const std::vector<GmailService::MessageMeta> fresh = co_await std::move(newTask);
        // recentOrNone turns a cancellation into an empty list, so it has to be raised again here.
        context.token.throwIfCancelled();

        material.notesEmails = notes;
        // A mail found by both searches is kept only as a notes mail. The match is on the exact
        // subject, so "Re: Sync" is not dropped because of "Sync".
        QSet<QString> notesSubjects;
        for (const auto &mail : notes)
            notesSubjects.insert(mail.subject);
        for (const auto &mail : fresh)
            if (!notesSubjects.contains(mail.subject))
                material.newEmails.push_back(mail);
    }

    // With nothing to summarise the model is not called.
    if (!material.previousNote && material.notesEmails.empty() && material.newEmails.empty()) {
        logResult(context, QStringLiteral("no_material"));
        co_return std::nullopt;
    }

    const QStringList aliases = PrepPrompt::readerAliases(reader.name, reader.email, reader.otherNames);
    const QString system = systemPrompt(language);
    const QString user = userMessage(meeting, material, aliases, language, sources.zone, sources.locale);

    std::optional<QString> answer;
    // The exception is held so that the token can be checked first: a cancelled call throws below,
    // while any other failure is logged as a warning and gives no recap.
    std::exception_ptr failure;
    try {
        answer = co_await kavri.complete(system, user, maxTokens, temperature, false, context);
    } catch (...) {
        failure = std::current_exception();
    }
    context.token.throwIfCancelled();
    if (failure) {
        Log::Fields fields = Log::describe(failure);
        context.log(Log::Level::warning, Log::Category::prep, QStringLiteral("since_last.failed"),
                    Log::message(failure), fields);
        co_return std::nullopt;
    }

    // The answer is set here: complete() either returned a value or left a failure, which was
    // handled above.
    const std::optional<QString> text = clean(*answer);
    if (!text) {
        logResult(context, QStringLiteral("nothing_new"));
        co_return std::nullopt;
    }
    // The previous start goes with the text, so the recap records which occurrence it refers to.
    co_return PrepNote::SinceLast{previous->start, *text};
}

} // namespace RecurringContext
