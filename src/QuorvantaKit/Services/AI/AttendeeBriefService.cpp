/*
 * Collects what is known about one meeting attendee and has the language model phrase it as a
 * short brief. The path runs through brief(): gather() does the lookups in parallel, baseBrief()
 * builds a row from the facts alone, shouldAsk() decides whether a request is worthwhile,
 * userMessage() and systemPrompt() write it, and parse() and merge() bring the reply into the row.
 * From baseBrief() on, that row is the fallback for each failure. Cancellation is the exception:
 * it is passed up as an error and never turned into a fallback. candidates() stands apart and
 * picks the attendees to be briefed.
 */
#include "Services/AI/AttendeeBriefService.h"

#include "Models/AttendeeNames.h"
#include "Models/ContextQuery.h"
#include "Services/AI/CompanySites.h"
#include "Services/AI/DateStyle.h"
#include "Services/AI/PrepPrompt.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"
#include "Support/TextUtils.h"
#include "Support/TextCut.h"

#include <QRegularExpression>

#include <algorithm>

namespace AttendeeBriefService {

namespace {

using Person = PeopleDirectory::Person;

// The first `limit` characters, trimmed, and "…", for a text longer than that.
QString cut(const QString &text, qsizetype limit)
{
    // The limit applies to the text without the ellipsis, so a cut text can be one character
    // longer than `limit`.
    if (TextCut::characterCount(text) <= limit)
        return text;
    return TextCut::prefix(text, limit).trimmed() + QStringLiteral("…");
}

// A directory name that is blank after trimming counts as missing, and the attendee's own data
// supplies the name.
QString displayName(const Context &context)
{
    if (context.person)
        if (const auto name = TextUtils::trimmedOrNone(context.person->name))
            return *name;
    return AttendeeNames::fullName(context.attendee);
}

// --- The five lookups; each gives its fallback on failure ---

QCoro::Task<std::optional<Person>> directory(Lookups lookups, QString email, Async::CancelToken token)
{
    // A lookup left unset counts as one without an answer, so a caller can fill in only some of
    // them.
    if (!lookups.person)
        co_return std::nullopt;
    try {
        co_return co_await lookups.person(email, token);
    } catch (...) {
        // The token decides, not the type of the exception: whatever error arrives once the token
        // is cancelled leaves as CancellationError, and anything else becomes the fallback. The
        // other lookups below follow the same rule.
        if (token.isCancelled())
            throw CancellationError();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<CalendarService::HistoryAnswer>> calendar(Lookups lookups, QString email, QDateTime before,
                                                                    QString excluding, Async::Context context)
{
    if (!lookups.calendarHistory)
        co_return std::nullopt;
    try {
        const std::optional<QString> meetingID = excluding;
        co_return co_await lookups.calendarHistory(email, before, meetingID, calendarDays, context);
    } catch (...) {
        if (context.token.isCancelled())
            throw CancellationError();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> company(Lookups lookups, std::optional<QString> domain, Async::CancelToken token)
{
    // Without a company domain there is nothing to ask about, and no request is made.
    if (!domain || !lookups.companyAbout)
        co_return std::nullopt;
    try {
        co_return co_await lookups.companyAbout(*domain, token);
    } catch (...) {
        if (token.isCancelled())
            throw CancellationError();
    }
    co_return std::nullopt;
}

QCoro::Task<GmailService::History> mail(Lookups lookups, QString email, std::optional<QString> topic, bool wanted,
                                        Async::Context context)
{
    // `wanted` carries the decision gather() has made about reading mail; when it is false the
    // mailbox is not touched and the empty history stands in.
    if (!wanted || !lookups.mailHistory)
        co_return GmailService::History{};
    try {
        co_return co_await lookups.mailHistory(email, topic, mailDays, maxMails, context);
    } catch (...) {
        // Cancellation is checked before the logging, so that a brief nobody waits for any more
        // doesn't leave a warning in the log.
        if (context.token.isCancelled())
            throw CancellationError();
        const std::exception_ptr error = std::current_exception();
        context.log(Log::Level::warning, Log::Category::people, QStringLiteral("gmail.failed"), Log::message(error),
                    Log::describe(error));
    }
    co_return GmailService::History{};
}

QCoro::Task<std::optional<QString>> signature(Lookups lookups, QString email, bool wanted, Async::Context context)
{
    if (!wanted || !lookups.latestBody)
        co_return std::nullopt;
    try {
        co_return co_await lookups.latestBody(email, latestBodyDays, context);
    } catch (...) {
        if (context.token.isCancelled())
            throw CancellationError();
    }
    co_return std::nullopt;
}

// --- The signed-in account's lookups ---

QCoro::Task<std::optional<Person>> sharedPerson(QString email, Async::CancelToken token)
{
    // The directory's own wait is not cancellable; the caller's wait is.
    const std::function<QCoro::Task<std::optional<Person>>(Async::CancelToken)> make = [email](Async::CancelToken) {
        return PeopleDirectory::shared().person(email);
    };
    const auto running = Async::Shared<std::optional<Person>>::start(make);
    co_return co_await running.wait(token);
}

QCoro::Task<std::optional<CalendarService::HistoryAnswer>> signedInCalendar(QString email, QDateTime before,
                                                                            std::optional<QString> excluding, int days,
                                                                            Async::Context context)
{
    // `service` lives in this coroutine's frame, and awaiting here keeps it alive until its
    // history() task has finished. Returning that task directly would destroy the service while
    // the task may still use it. The two mailbox wrappers below are built the same way for the
    // same reason.
    const CalendarService service = CalendarService::forSignedInUser();
    co_return co_await service.history(email, before, excluding, days, context);
}

QCoro::Task<GmailService::History> signedInMail(QString email, std::optional<QString> topic, int days, int max,
                                                Async::Context context)
{
    const GmailService service = GmailService::forSignedInUser();
    co_return co_await service.history(email, topic, days, max, context);
}

QCoro::Task<std::optional<QString>> signedInBody(QString email, int days, Async::Context context)
{
    const GmailService service = GmailService::forSignedInUser();
    co_return co_await service.latestBody(email, days, context);
}

QCoro::Task<std::optional<QString>> sharedCompany(QString domain, Async::CancelToken token)
{
    return CompanySites::shared().about(std::move(domain), std::move(token));
}

QString dateText(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return DateStyle::abbreviatedDate(instant, zone, locale);
}

} // namespace

// Only stores the functions; nothing is read yet. The calendar and mailbox services are created
// anew inside each lookup call, so they belong to whoever is signed in at that moment.
Lookups Lookups::signedInUser()
{
    Lookups lookups;
    lookups.person = &sharedPerson;
    lookups.calendarHistory = &signedInCalendar;
    lookups.mailHistory = &signedInMail;
    lookups.latestBody = &signedInBody;
    lookups.companyAbout = &sharedCompany;
    return lookups;
}

std::vector<Attendee> candidates(const Meeting &meeting, const std::optional<QString> &selfEmail)
{
    std::vector<Attendee> others = meeting.otherAttendees();
    // The grouping has to come before the cut to size. With 5 colleagues listed ahead of 3
    // external people, the result is the 3 external people and then the first 3 colleagues;
    // cutting first would lose 2 of the external ones. The stable form keeps the order inside each
    // group.
    std::stable_partition(others.begin(), others.end(),
                          [&](const Attendee &a) { return CompanySites::isExternal(a.email, selfEmail); });
    if (others.size() > static_cast<size_t>(maxCandidates))
        others.resize(maxCandidates);
    return others;
}

// Leaves `summary` and `companyAbout` unset, as only merge() fills them. A brief that stays
// without model text can therefore still show its historyLine().
AttendeeBrief baseBrief(const Context &context)
{
    AttendeeBrief brief;
    brief.email = context.attendee.email;
    brief.name = displayName(context);
    if (context.person) {
        QStringList parts;
        // Blank parts are dropped before joining, so no separator is left dangling: "Engineer" and
        // "Platform" give "Engineer · Platform", and a title alone stands by itself. With neither,
        // the joined text is empty and the headline becomes none.
        for (const auto &part : {context.person->title, context.person->department})
            if (const auto text = TextUtils::trimmedOrNone(part))
                parts.append(*text);
        brief.headline = TextUtils::trimmedOrNone(parts.join(QStringLiteral(" · ")));
    }
    // The photo that comes with the attendee wins over the one in the directory.
    if (context.attendee.photoURL)
        brief.photoURL = context.attendee.photoURL;
    else if (context.person && context.person->photoURL)
        brief.photoURL = context.person->photoURL;
    brief.meetingsCount = context.meetingsCount;
    if (context.lastMeeting) {
        brief.lastMeeting = context.lastMeeting->start;
        brief.lastMeetingTitle = context.lastMeeting->title;
    }
    // Looks for the newest date by comparing, so it doesn't depend on the order of the mails.
    // Mails without a date are passed over, and if none has one, `lastEmail` stays absent.
    for (const auto &mail : context.recentEmails)
        if (mail.date && (!brief.lastEmail || *mail.date > *brief.lastEmail))
            brief.lastEmail = mail.date;
    brief.isExternal = context.isExternal;
    brief.companyDomain = context.companyDomain;
    return brief;
}

QCoro::Task<Context> gather(Attendee attendee, Meeting meeting, std::optional<QString> selfEmail,
                            QSet<QString> exclusions, bool gmailAllowed, Lookups lookups, Async::Context context)
{
    // Stops before any lookup is started when the caller has already given up.
    context.token.throwIfCancelled();
    Context result;
    result.attendee = attendee;
    result.isExternal = CompanySites::isExternal(attendee.email, selfEmail);
    result.companyDomain = CompanySites::companyDomain(attendee.email, selfEmail);
    std::optional<QString> topic;
    // For a colleague, mail is read only where it concerns this meeting's topic, so without
    // keywords there is no mail search at all. For external people `topic` stays empty and the
    // search isn't narrowed.
    if (!result.isExternal)
        topic = topicFilter(meeting, exclusions);
    const bool readMail = gmailAllowed && (result.isExternal || topic.has_value());
    // The latest mail body is fetched for external people only, even where a colleague's mails on
    // the topic are read.
    const bool readBody = gmailAllowed && result.isExternal;

    // The five children start here and run together; their tokens are
    // children of the caller's, so cancelling the caller cancels them all.
    const Async::Context children = context.child();
    auto personTask = directory(lookups, attendee.email, children.token);
    auto historyTask = calendar(lookups, attendee.email, meeting.start, meeting.id, children);
    auto companyTask = company(lookups, result.companyDomain, children.token);
    auto mailTask = mail(lookups, attendee.email, topic, readMail, children);
    auto bodyTask = signature(lookups, attendee.email, readBody, children);

    // Every child is awaited, so none outlives the gathering; only a
    // cancellation gets through them.
    std::exception_ptr failure;
    // Keeps the first failure met and cancels the remaining children, so the awaits that follow
    // end soon. Their own cancellation errors then arrive here too and must not replace the first
    // one. "First" follows the order of the awaits below, not the time at which the children
    // failed.
    const auto failed = [&](std::exception_ptr error) {
        if (!failure)
            failure = error;
        children.token.cancel();
    };
    try {
        // Each await has its own try block: a shared one would jump over the remaining awaits at
        // the first error. `children` and `failed` must stay in place until the last of them is
        // done.
        result.person = co_await std::move(personTask);
    } catch (...) {
        failed(std::current_exception());
    }
    try {
        // Without an answer the count stays absent, which later steps treat as unknown. An answer
        // with a count of 0 means that the two have never met.
        if (const auto history = co_await std::move(historyTask)) {
            result.meetingsCount = history->count;
            result.lastMeeting = history->last;
        }
    } catch (...) {
        failed(std::current_exception());
    }
    try {
        result.companyInfo = co_await std::move(companyTask);
    } catch (...) {
        failed(std::current_exception());
    }
    try {
        GmailService::History history = co_await std::move(mailTask);
        result.emailEstimate = history.estimate;
        result.recentEmails = std::move(history.recent);
    } catch (...) {
        failed(std::current_exception());
    }
    try {
        result.latestBody = co_await std::move(bodyTask);
    } catch (...) {
        failed(std::current_exception());
    }
    // Rethrown only here, after all five awaits, so that no child is still running when the error
    // leaves.
    if (failure)
        std::rethrow_exception(failure);
    // Children that succeed don't look at the token, so a cancellation during the last of them
    // would otherwise go unnoticed and yield a normal result.
    context.token.throwIfCancelled();
    co_return result;
}

bool shouldAsk(const Context &context)
{
    // Past meetings, a title or a department don't justify a request for a colleague; only mails
    // on the topic do, since the system prompt allows nothing else in a colleague's summary.
    if (!context.isExternal)
        return !context.recentEmails.empty();
    // For external people any single fact is enough, but a department without a title doesn't
    // count. A failed calendar lookup weighs the same as a count of 0. If nothing at all is known,
    // the base brief is used without asking the model.
    const bool hasTitle = context.person && TextUtils::trimmedOrNone(context.person->title).has_value();
    return context.meetingsCount.value_or(0) > 0 || !context.recentEmails.empty() || context.latestBody.has_value() ||
           context.companyInfo.has_value() || hasTitle;
}

std::optional<QString> topicFilter(const Meeting &meeting, const QSet<QString> &excluding)
{
    const QStringList keywords = ContextQuery::topicKeywords(meeting, excluding);
    if (keywords.isEmpty())
        return std::nullopt;
    QStringList terms;
    // The keywords budget, q3-plan, launch and team give (budget "q3-plan" launch): the fourth is
    // dropped, and the quotes hold the hyphenated word together as one term.
    for (const QString &keyword : keywords.mid(0, 3))
        terms.append(keyword.contains(QLatin1Char('-')) ? QLatin1Char('"') + keyword + QLatin1Char('"') : keyword);
    return QLatin1Char('(') + terms.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The reply format named here is a contract with parse(): the keys "people", "email", "headline",
// "summary" and "company_about" have to be changed in both places together. Fields the model can't
// fill are requested as empty text, which merge() treats as absent.
QString systemPrompt(const QString &language)
{
    const QStringList lines{
        QStringLiteral("For each PERSON, return:"),
        QStringLiteral("- \"headline\": their role and organization in a few words, from the directory, their email "
                       "signature, or company info. Empty if unknown."),
        QStringLiteral("- \"summary\": at most 2 short sentences (under 35 words) on where things stand: when you last "
                       "met or emailed and what it was about, and any open request or promise (who owes what). Don't "
                       "state how many times you have met or emailed (shown separately). For people from your "
                       "company, only mention exchanges about this meeting's topic; if there are none, leave "
                       "\"summary\" empty. For external people with no history at all, write one short sentence that "
                       "this is the first interaction."),
        QStringLiteral("- \"company_about\": for external people only, one short sentence on what their company does, "
                       "from COMPANY INFO. Otherwise empty."),
        QStringLiteral("Rules:"),
        QStringLiteral("- Use only the material provided. Never invent titles, companies, dates, or facts."),
        QStringLiteral("- The reader appears as \"you\" / \"your\" / \"본인\". Address them directly; in Korean, "
                       "Japanese, or Chinese leave the subject out. Never name the reader."),
        QStringLiteral("- Never mention where information came from (no \"according to emails\", \"이메일에 따르면\", "
                       "\"signature\", \"directory\")."),
        QStringLiteral("- Output ONLY JSON, no markdown: "
                       "{\"people\":[{\"email\":\"…\",\"headline\":\"…\",\"summary\":\"…\",\"company_about\":\"…\"}]}"),
    };
    return QStringLiteral("You write short attendee briefings for an upcoming meeting. Always write in ") + language +
           QStringLiteral(". ") + PrepPrompt::languageInstruction(language) + QLatin1Char('\n') +
           lines.join(QLatin1Char('\n'));
}

QString userMessage(const Meeting &meeting, const std::vector<Context> &contexts, const QStringList &aliases,
                    const QString &language, const QTimeZone &zone, const QLocale &locale)
{
    // Turns mentions of the reader into the second person, as the system prompt expects. It is
    // applied to titles, subjects, snippets and mail bodies, but not to names, addresses,
    // directory entries or company facts.
    const auto you = [&](const QString &text) { return PrepPrompt::secondPerson(text, aliases); };
    QString out = QStringLiteral("MEETING: ") + you(meeting.title) + QLatin1Char('\n');
    int number = 0;
    for (const Context &c : contexts) {
        out += QStringLiteral("\nPERSON ") + QString::number(++number) + QLatin1Char('\n');
        out += QStringLiteral("Email: ") + c.attendee.email +
               (c.isExternal ? QStringLiteral(" (external)") : QStringLiteral(" (same company as you)")) +
               QLatin1Char('\n');
        out += QStringLiteral("Name: ") + displayName(c) + QLatin1Char('\n');
        if (c.person && c.person->title)
            out += QStringLiteral("Directory title: ") + *c.person->title + QLatin1Char('\n');
        if (c.person && c.person->department)
            out += QStringLiteral("Directory department: ") + *c.person->department + QLatin1Char('\n');
        // An unknown count writes no line, so the model isn't told "none" after a failed lookup. A
        // positive count without a last meeting is left out as well.
        if (c.meetingsCount) {
            if (*c.meetingsCount == 0)
                out += QStringLiteral("Past meetings with you (12 months): none\n");
            else if (c.lastMeeting)
                out += QStringLiteral("Past meetings with you (12 months): ") + QString::number(*c.meetingsCount) +
                       QStringLiteral("; last on ") + dateText(c.lastMeeting->start, zone, locale) +
                       QStringLiteral(": \"") + you(c.lastMeeting->title) + QStringLiteral("\"\n");
        }
        const QString label = c.isExternal ? QStringLiteral("Emails with you (6 months)")
                                           : QStringLiteral("Emails with you about this meeting's topic (6 months)");
        if (c.recentEmails.empty()) {
            out += label + QStringLiteral(": none\n");
        } else {
            out += label + QStringLiteral(": about ") + QString::number(c.emailEstimate) + QStringLiteral("; latest:\n");
            for (const auto &mail : c.recentEmails) {
                const QString date = mail.date ? dateText(*mail.date, zone, locale) : QStringLiteral("unknown date");
                // The sender is recognised by the address occurring anywhere in the From text, in
                // any letter case, so a display name around it does no harm. Every other sender is
                // put down as the reader.
                const QString who = mail.from.contains(c.attendee.email, Qt::CaseInsensitive) ? QStringLiteral("them")
                                                                                                : QStringLiteral("you");
                // The snippet is cut first and rewritten afterwards, so the limit holds for the
                // original wording and the rewritten text may differ in length.
                out += QStringLiteral("- ") + date + QStringLiteral(" from ") + who + QStringLiteral(" | ") +
                       you(mail.subject) + QStringLiteral(" | ") + you(cut(mail.snippet, snippetCharacters)) +
                       QLatin1Char('\n');
            }
        }
        if (c.latestBody)
            out += QStringLiteral("Their latest email (ends with their signature):\n") +
                   you(cut(*c.latestBody, bodyCharacters)) + QLatin1Char('\n');
        if (c.companyDomain && c.companyInfo)
            out += QStringLiteral("COMPANY INFO (") + *c.companyDomain + QStringLiteral("): ") + *c.companyInfo +
                   QLatin1Char('\n');
    }
    out += QStringLiteral("\nReturn the JSON now, in ") + language + QStringLiteral(". ") +
           PrepPrompt::languageInstruction(language);
    return out;
}

QHash<QString, Answer> parse(const QString &reply)
{
    QHash<QString, Answer> answers;
    // Takes everything from the first opening to the last closing brace, which drops a code fence
    // or a sentence the model puts around the object. Without both braces in that order the result
    // is empty.
    const qsizetype first = reply.indexOf(QLatin1Char('{'));
    const qsizetype last = reply.lastIndexOf(QLatin1Char('}'));
    if (first < 0 || last < 0 || last <= first)
        return answers;
    // Entries are collected apart and reach `answers` only once the whole reply has been read. An
    // error in any entry thus discards the entire reply instead of leaving part of it.
    std::vector<Answer> entries;
    try {
        const JSONReader envelope = JSONReader::parse(reply.mid(first, last - first + 1).toUtf8());
        for (const JSONReader &item : envelope.array(QStringLiteral("people"))) {
            Answer answer;
            answer.email = item.string(QStringLiteral("email"));
            answer.headline = item.optionalString(QStringLiteral("headline"));
            answer.summary = item.optionalString(QStringLiteral("summary"));
            answer.companyAbout = item.optionalString(QStringLiteral("company_about"));
            entries.push_back(std::move(answer));
        }
    } catch (const std::exception &) {
        return answers;
    }
    for (Answer &answer : entries) {
        // The model may change the capitals of an address, so keys are lower-cased; brief() has to
        // search with the same form. The key is made before the answer is moved away.
        const QString key = answer.email.toLower();
        // insert() would overwrite an earlier entry with the same key, hence the test that lets
        // the first one win.
        if (!answers.contains(key))
            answers.insert(key, std::move(answer));
    }
    return answers;
}

// Each of the three replacements needs Hangul in order to match, so merge() can run this on
// summaries in any language.
QString koreanReader(QString text)
{
    // "you의 요청" becomes "본인의 요청", while "you asked" stays, as a space follows. The look-behind
    // keeps the end of a longer Latin word such as "bayou" from matching.
    static const QRegularExpression youBeforeHangul(QStringLiteral("(?i)(?<![A-Za-z])you(?=[가-힣])"));
    // "독자의" is replaced, but "구독자의" (a subscriber's) is not, because a Hangul syllable comes
    // before it, and neither is "독자적", because 적 is not among the listed particles.
    static const QRegularExpression readerWithParticle(QStringLiteral("(?<![가-힣])독자(?=[의이가은는께에])"));
    text.replace(youBeforeHangul, QStringLiteral("본인"));
    text.replace(QStringLiteral("독자님"), QStringLiteral("본인"));
    text.replace(readerWithParticle, QStringLiteral("본인"));
    return text;
}

AttendeeBrief merge(AttendeeBrief base, const Answer &answer)
{
    // A blank headline from the model keeps the one built from the directory.
    if (const auto headline = TextUtils::trimmedOrNone(answer.headline))
        base.headline = headline;
    // Phrases about where the facts came from are handled first, and the reader's Korean forms are
    // replaced in what is left.
    if (const auto summary = TextUtils::trimmedOrNone(answer.summary))
        base.summary = koreanReader(PrepPrompt::stripSourceTalk(*summary));
    // The model may send a company sentence for a colleague in spite of its instructions; this
    // test keeps it out of the row.
    if (base.isExternal)
        base.companyAbout = TextUtils::trimmedOrNone(answer.companyAbout);
    return base;
}

QCoro::Task<AttendeeBrief> brief(Attendee attendee, Meeting meeting, PrepNoteReader reader, QString language,
                                 bool gmailAllowed, KavriClient kavri, Async::Context context, Lookups lookups)
{
    // Stands outside any try block on purpose: failed lookups have already become fallbacks inside
    // gather(), so what gets out of here is the cancellation meant for the caller.
    const Context gathered =
        co_await gather(attendee, meeting, reader.email, reader.searchExclusions(), gmailAllowed, lookups, context);
    const AttendeeBrief base = baseBrief(gathered);
    if (!shouldAsk(gathered))
        co_return base;

    const QStringList aliases = PrepPrompt::readerAliases(reader.name, reader.email, reader.otherNames);
    const QString system = systemPrompt(language);
    // The message format allows for several people, but each request carries one, so a bad reply
    // costs only this attendee's text.
    const std::vector<Context> contexts{gathered};
    const QString user = userMessage(meeting, contexts, aliases, language);
    QString reply;
    try {
        reply = co_await kavri.complete(system, user, maxTokens, temperature, true, context);
    } catch (...) {
        // As with the mail lookup, a cancelled request is neither logged nor answered with the
        // base brief.
        if (context.token.isCancelled())
            throw CancellationError();
        const std::exception_ptr error = std::current_exception();
        context.log(Log::Level::warning, Log::Category::people, QStringLiteral("kavri.failed"), Log::message(error),
                    Log::describe(error));
        co_return base;
    }
    const QHash<QString, Answer> answers = parse(reply);
    // The entry is searched by the attendee's address instead of taking whichever comes first. A
    // reply that is unreadable, empty or about another address therefore ends in the base brief,
    // and text about someone else can't land in this row.
    const auto entry = answers.constFind(attendee.email.toLower());
    if (entry == answers.cend())
        co_return base;
    co_return merge(base, *entry);
}

} // namespace AttendeeBriefService
