/*
 * Builds the briefing of a day: run() picks the attended meetings, collects a prep note or recent
 * mail subjects for them, asks the language model for JSON and turns the answer into a summary and
 * focus items. The list of chosen meetings ties the stages together. The prompt numbers it from 1
 * and focusItems() resolves the model's numbers against it, so its order must stay the same from
 * prompt to answer. A failed mail search costs one meeting its subjects, while a failed model call
 * or an unreadable answer ends in an empty reason beside the day's statistics.
 */
#include "Services/AI/MorningBriefService.h"

#include "Models/AttendeeNames.h"
#include "Models/ContextQuery.h"
#include "Services/AI/AttendeeBriefService.h"
#include "Services/AI/CompanySites.h"
#include "Services/AI/DateStyle.h"
#include "Services/AI/PrepPrompt.h"
#include "Support/AppInfo.h"
#include "Support/DayKey.h"
#include "Support/StoredJSON.h"
#include "Support/TextCut.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

using namespace Qt::StringLiterals;

namespace MorningBriefService {

namespace {

const QString ellipsis = u"\u2026"_s;

// The first `limit` characters, trimmed, and "…" when the text is longer.
QString cut(const QString &text, qsizetype limit)
{
    // The ellipsis comes on top of the limit, so a shortened text can be one character longer than
    // `limit`. A text of exactly `limit` characters comes back unchanged, blanks included.
    if (TextCut::characterCount(text) <= limit)
        return text;
    return TextCut::prefix(text, limit).trimmed() + ellipsis;
}

// Line breaks are not in this set, so integerText() refuses "3" followed by a line break but takes
// "3" followed by a tab.
bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedHorizontally(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isHorizontalSpace(text.at(from)))
        ++from;
    // Stopping at `from` keeps an all-blank text from yielding a negative length; it gives an
    // empty string.
    while (to > from && isHorizontalSpace(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// A number the model wrote as a meeting number, with its fraction cut off.
// A value that is not finite or lies outside the 64-bit range is no number at
// all: converting it would be undefined, and it names no meeting anyway.
std::optional<qint64> wholeNumber(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // 2.9 becomes 2, and -0.5 becomes 0, which focusItems() then treats as no meeting.
    const double whole = std::trunc(value);
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double limit = 9223372036854775808.0;
    // The two bounds differ on purpose of range: -2^63 itself fits in 64 bits, 2^63 does not.
    if (whole >= limit || whole < -limit)
        return std::nullopt;
    return static_cast<qint64>(whole);
}

// A decimal integer with an optional sign, blanks and tabs around it allowed.
std::optional<qint64> integerText(const QString &text)
{
    const QString trimmed = trimmedHorizontally(text);
    // \z matches at the very end of the text, whereas $ would also accept a line break after the
    // digits.
    static const QRegularExpression decimal(u"\\A[+-]?[0-9]+\\z"_s);
    if (trimmed.isEmpty() || !decimal.match(trimmed).hasMatch())
        return std::nullopt;
    // The pattern does not limit the number of digits, so twenty nines match it and are caught
    // here as an overflow.
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Reads one entry of the model's "focus" list. A bare string becomes a text without a meeting. An
// object keeps whichever fields are usable: a meeting given as 2 or as "2" gives 2, and one
// without a text still yields an entry, which focusItems() skips. Other JSON values give nothing,
// and parse() drops them.
std::optional<Answer::Item> item(const QJsonValue &value)
{
    if (value.isString())
        return Answer::Item{value.toString(), std::nullopt};
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Answer::Item entry;
    const QJsonValue text = object.value(u"text"_s);
    if (text.isString())
        entry.text = text.toString();
    const QJsonValue meeting = object.value(u"meeting"_s);
    if (meeting.isDouble())
        entry.meeting = wholeNumber(meeting.toDouble());
    else if (meeting.isString())
        entry.meeting = integerText(meeting.toString());
    return entry;
}

// True when a string literal holds a raw control character (a line break
// the model wrote inside a text). Strict JSON refuses it; Qt's reader would
// take it, so it is looked for here, in one pass.
bool hasRawControlInString(const QString &text)
{
    bool inString = false;
    bool escaped = false;
    for (const QChar c : text) {
        if (!inString) {
            inString = c == u'"';
            continue;
        }
        if (escaped)
            escaped = false;
        else if (c == u'\\')
            escaped = true;
        else if (c == u'"')
            inString = false;
        else if (c.unicode() < 0x20)
            return true;
    }
    return false;
}

// The text as a JSON object, read strictly.
std::optional<QJsonObject> readObject(const QString &text)
{
    if (hasRawControlInString(text))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A valid document whose top level is an array counts as unreadable too, because parse() looks
    // fields up by name.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The long date form of the locale without its year: "Monday, January 15".
QString dayFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The year sign is part of the match, so a format starting with "yyyy년 " loses the sign along
    // with the digits.
    static const QRegularExpression year(u"y+[年년]?"_s);
    const QRegularExpressionMatch match = year.match(format);
    if (!match.hasMatch())
        return format;
    qsizetype from = match.capturedStart();
    qsizetype to = match.capturedEnd();
    auto isSeparator = [](QChar c) { return c.isSpace() || c == u',' || c == u'.' || c == u'/' || c == u'-'; };
    // Separators go from one side only, so the neighbours of the year stay apart: "d MMMM yyyy,
    // dddd" becomes "d MMMM dddd". With the year at the end, "dddd, MMMM d, yyyy" loses the comma
    // before it and becomes "dddd, MMMM d".
    if (to < format.size() && from > 0) {
        // Inside the text: take the separators after it.
        while (to < format.size() && isSeparator(format.at(to)))
            ++to;
    } else if (from > 0) {
        // At the end: take the separators before it.
        while (from > 0 && isSeparator(format.at(from - 1)))
            --from;
    } else {
        // The year opens the format, or is all of it: "yyyy년 M월 d일 dddd" becomes "M월 d일 dddd".
        while (to < format.size() && isSeparator(format.at(to)))
            ++to;
    }
    format.remove(from, to - from);
    return format.trimmed();
}

// Words a distance in calendar days for the DAY line: 0 gives "today", 1 "in 1 day" and -2 "2 days
// ago".
QString relativeDay(qint64 days)
{
    if (days == 0)
        return u"today"_s;
    const qint64 magnitude = days < 0 ? -days : days;
    const QString unit = magnitude == 1 ? u" day"_s : u" days"_s;
    if (days > 0)
        return u"in "_s + QString::number(magnitude) + unit;
    return QString::number(magnitude) + unit + u" ago"_s;
}

// Lists the material behind the briefing: one source for a meeting with a prep note, otherwise one
// per mail subject. A meeting with neither adds no source.
std::vector<DailyBrief::Source> sourcesOf(const std::vector<Meeting> &meetings, const PrepTexts &prepTexts,
                                          const Subjects &subjects)
{
    std::vector<DailyBrief::Source> sources;
    for (const Meeting &meeting : meetings) {
        DailyBrief::Source source;
        source.meetingID = meeting.id;
        source.meetingTitle = meeting.title;
        source.time = meeting.start;
        if (const auto prep = prepTexts.constFind(meeting.id); prep != prepTexts.constEnd()) {
            source.kind = DailyBrief::Source::Kind::prepNote;
            source.text = cut(*prep, sourceLimit);
            sources.push_back(source);
            continue;
        }
        source.kind = DailyBrief::Source::Kind::email;
        // The same object is pushed for each subject with just its text replaced, so meeting,
        // title and time carry over.
        for (const QString &subject : subjects.value(meeting.id)) {
            source.text = subject;
            sources.push_back(source);
        }
    }
    return sources;
}

// One meeting's mail subjects; a failed search is logged and gives none.
QCoro::Task<std::pair<QString, QStringList>> subjectsOf(GmailService gmail, QString meetingID, QString query,
                                                        Async::Context context)
{
    QStringList subjects;
    try {
        auto search = gmail.recent(query, mailPerMeeting, context);
        const std::vector<GmailService::MessageMeta> metas = co_await std::move(search);
        for (const auto &meta : metas)
            subjects.append(meta.subject);
    } catch (...) {
        // The exception is caught here and not passed on, so one failing search leaves the
        // subjects of the other meetings intact.
        const std::exception_ptr error = std::current_exception();
        context.log(Log::Level::warning, Log::Category::brief, u"gmail.failed"_s, Log::message(error),
                    Log::describe(error));
        subjects.clear();
    }
    co_return std::pair<QString, QStringList>(std::move(meetingID), std::move(subjects));
}

// The meeting ID travels with the query and comes back in the result of subjectsOf(), so an
// outcome can be filed without knowing its position.
struct MailSearch {
    QString meetingID;
    QString query;
};

// The inputs are taken by value because a coroutine keeps such parameters in its own frame: they
// stay alive across each suspension even when the caller's objects are gone. subjectsOf() does the
// same.
QCoro::Task<Generated> run(std::vector<Meeting> meetings, QDateTime day, PrepTexts prepTexts, PrepNoteReader reader,
                           bool gmailAllowed, std::optional<KavriClient> kavri, Async::Context context,
                           Environment environment)
{
    // This becomes the brief's generation time, so it marks the start of the work and not the
    // arrival of the answer.
    const QDateTime started = environment.clock->now();
    const std::vector<Meeting> chosen = selected(meetings);

    Generated result;
    // Day, time and statistics are set before the first early return, so a result with an empty
    // reason still carries them. The statistics cover the whole list passed in, not just the
    // chosen meetings.
    result.brief.day = DayKey::of(day, environment.zone);
    result.brief.generatedAt = started;
    result.brief.stats = stats(meetings, day, reader.email, environment.zone);

    // Tested before the meetings, so a day without meetings and without a client reports noKavri.
    if (!kavri) {
        result.empty = EmptyReason::noKavri;
        co_return result;
    }
    if (chosen.empty()) {
        result.empty = EmptyReason::noMeetings;
        co_return result;
    }

    // Recent mail for the meetings that have no prep note yet.
    Subjects found;
    if (gmailAllowed) {
        const QSet<QString> exclusions = reader.searchExclusions();
        std::vector<MailSearch> searches;
        for (const Meeting &meeting : chosen) {
            // The same presence test as in sourcesOf() and userMessage(). They prefer the prep
            // note, even an empty one, so mail found for this meeting would go unused.
            if (prepTexts.contains(meeting.id))
                continue;
            if (auto query = materialQuery(meeting, exclusions))
                searches.push_back({meeting.id, *query});
        }
        // The Gmail service is created only when there is something to search for.
        if (!searches.empty()) {
            const GmailService gmail = environment.gmail();
            // The lambda refers to `gmail` and `context` in this frame. Both outlive the searches
            // because the co_await below completes inside the same block; moving the await out of
            // the block would leave `gmail` dangling.
            const auto make = [&gmail, &context](const MailSearch &search, size_t) {
                return subjectsOf(gmail, search.meetingID, search.query, context.child());
            };
            auto all = Async::forEachParallel(searches, make);
            const auto outcomes = co_await std::move(all);
            // An outcome that is not ok is passed over, and its meeting appears in the prompt
            // without subjects.
            for (const auto &outcome : outcomes)
                if (outcome.ok())
                    found.insert(outcome.value->first, outcome.value->second);
        }
    }
    // Needs the results of all searches at once, since a subject is judged by how many meetings it
    // turned up under.
    const Subjects subjects = distinctSubjects(found);
    result.brief.sources = sourcesOf(chosen, prepTexts, subjects);

    // One language for both prompts, voted for by the titles of the chosen meetings.
    const QString lang = language(chosen);
    const QStringList aliases = PrepPrompt::readerAliases(reader.name, reader.email, reader.otherNames);
    const QString user = userMessage(chosen, day, prepTexts, subjects, reader.email, aliases, lang,
                                     environment.clock->now(), environment.zone, environment.locale);

    // The mail search may have taken a while, so cancellation is checked before the input is
    // written to disk and a model request is spent. It shares kavriFailed with a failed request,
    // so the reason alone does not tell the two apart.
    if (context.token.isCancelled()) {
        result.empty = EmptyReason::kavriFailed;
        co_return result;
    }
    // Written before the request, so the input can be inspected even when the request fails.
    saveDebugInput(user, environment.debugInputPath());

    const QString system = systemPrompt(lang);
    QString answer;
    try {
        auto request = kavri->complete(system, user, maxTokens, temperature, true, context);
        answer = co_await std::move(request);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Log::Fields fields = Log::describe(error);
        Log::Level level = Log::Level::error;
        // Being offline is logged as a warning with its own field; other failures of the request
        // are logged as errors.
        if (Log::isNoNetwork(error)) {
            fields.insert(u"offline"_s, true);
            level = Log::Level::warning;
        }
        context.log(level, Log::Category::brief, u"kavri.failed"_s, Log::message(error), fields);
        result.empty = EmptyReason::kavriFailed;
        co_return result;
    }

    const Parsed parsed = parse(answer);
    // The log gets the length of the answer and the kind of failure, not the text, which can
    // contain names and mail subjects.
    if (parsed.failure)
        context.log(Log::Level::warning, Log::Category::brief, u"parse.failed"_s, std::nullopt,
                    {{u"chars"_s, TextCut::characterCount(answer)}, {u"why"_s, *parsed.failure}});
    if (parsed.summary)
        result.brief.summary = cleanReaderAddress(*parsed.summary);
    // Must be given the same list as userMessage(), or the meeting numbers would point to the
    // wrong meetings.
    result.brief.focus = focusItems(parsed.focus, chosen);
    // An answer without a summary can still have focus items; they stay in the result next to
    // parseFailed.
    if (!result.brief.summary)
        result.empty = EmptyReason::parseFailed;
    co_return result;
}

} // namespace

// emptyReasonFromRaw() compares against these strings, so a reason survives the trip to text and
// back. A new reason needs a case here and a place in the list there. A value outside the enum
// gives a null string.
QString rawValue(EmptyReason reason)
{
    switch (reason) {
    case EmptyReason::noKavri:
        return u"no_kavri"_s;
    case EmptyReason::noMeetings:
        return u"no_meetings"_s;
    case EmptyReason::kavriFailed:
        return u"kavri_failed"_s;
    case EmptyReason::parseFailed:
        return u"parse_failed"_s;
    }
    return {};
}

std::optional<EmptyReason> emptyReasonFromRaw(const QString &raw)
{
    // The comparison is exact, so an unknown string or one in different case gives no reason.
    for (EmptyReason reason :
         {EmptyReason::noKavri, EmptyReason::noMeetings, EmptyReason::kavriFailed, EmptyReason::parseFailed})
        if (rawValue(reason) == raw)
            return reason;
    return std::nullopt;
}

// The Gmail service and the debug path are functions, evaluated when run() needs them. Zone and
// locale are read once here, so a later change of the system's settings does not reach an existing
// environment.
Environment::Environment()
    : gmail([] { return GmailService::forSignedInUser(); }), clock(Async::Clock::system()),
      zone(QTimeZone::systemTimeZone()), locale(QLocale()),
      debugInputPath([] { return QDir(AppInfo::supportDirectory()).filePath(debugInputFileName); })
{
}

QCoro::Task<Generated> generateWithReason(std::vector<Meeting> meetings, QDateTime day, PrepTexts prepTexts,
                                          PrepNoteReader reader, bool gmailAllowed, std::optional<KavriClient> kavri,
                                          Async::Context context, Environment environment)
{
    return run(std::move(meetings), std::move(day), std::move(prepTexts), std::move(reader), gmailAllowed,
               std::move(kavri), std::move(context), std::move(environment));
}

DayStats stats(const std::vector<Meeting> &meetings, const QDateTime &day, const std::optional<QString> &selfEmail,
               const QTimeZone &zone)
{
    return DayStats::compute(meetings, day, selfEmail, zone);
}

std::vector<Meeting> selected(const std::vector<Meeting> &meetings)
{
    std::vector<Meeting> kept;
    for (const Meeting &meeting : meetings)
        if (meeting.isAttended())
            kept.push_back(meeting);
    // The sort is stable, so meetings that start together keep their incoming order and with it
    // their numbers in the prompt.
    std::stable_sort(kept.begin(), kept.end(), [](const Meeting &a, const Meeting &b) { return a.start < b.start; });
    // Cut after sorting, so the earliest meetings of the day are the ones that stay.
    if (kept.size() > static_cast<size_t>(maxMeetings))
        kept.resize(maxMeetings);
    return kept;
}

// Builds the Gmail search for a meeting. When isPeopleTitle() holds, it looks for a week of mail
// from or to the other attendees; otherwise for two weeks of mail on the topic. Both leave out
// messages with an .ics attachment. Without a value, run() makes no search for the meeting.
std::optional<QString> materialQuery(const Meeting &meeting, const QSet<QString> &exclusions)
{
    if (ContextQuery::isPeopleTitle(meeting, exclusions)) {
        const std::vector<Attendee> others = meeting.otherAttendees();
        // Nobody else, or more than three others, means no search at all; the topic is not tried
        // instead.
        if (others.empty() || others.size() > 3)
            return std::nullopt;
        QStringList terms;
        for (const Attendee &attendee : others) {
            const QString address = attendee.email.toLower();
            terms << u"from:"_s + address << u"to:"_s + address;
        }
        // Gmail reads terms in braces as alternatives: two attendees give four terms, and a
        // message matching one of them is enough.
        return u"{"_s + terms.join(u' ') + u"} newer_than:7d -filename:ics"_s;
    }
    const std::optional<QString> topic = AttendeeBriefService::topicFilter(meeting, exclusions);
    if (!topic)
        return std::nullopt;
    return *topic + u" newer_than:14d -filename:ics"_s;
}

// Drops subjects found under two or more meetings, since they say nothing about one in particular.
// Reply and forward prefixes and letter case are ignored in the comparison: "Re: Fwd: Budget"
// under one meeting and "budget" under another both have the form "budget", so both go. The
// subjects that stay keep their original wording.
Subjects distinctSubjects(const Subjects &subjects)
{
    static const QRegularExpression prefixes(u"^((re|fw|fwd|회신|전달)\\s*:\\s*)+"_s,
                                             QRegularExpression::UseUnicodePropertiesOption);
    auto normal = [](const QString &subject) { return subject.toLower().remove(prefixes); };

    QHash<QString, int> meetingsPerForm;
    for (auto it = subjects.cbegin(); it != subjects.cend(); ++it) {
        // A set per meeting, so a thread that shows up three times under one meeting counts once
        // and is kept.
        QSet<QString> forms;
        for (const QString &subject : it.value())
            forms.insert(normal(subject));
        for (const QString &form : std::as_const(forms))
            meetingsPerForm[form] += 1;
    }

    Subjects kept;
    for (auto it = subjects.cbegin(); it != subjects.cend(); ++it) {
        QStringList list;
        for (const QString &subject : it.value())
            if (meetingsPerForm.value(normal(subject)) < 2)
                list.append(subject);
        // A meeting left with no subjects gets no entry; lookups by value() then return an empty
        // list.
        if (!list.isEmpty())
            kept.insert(it.key(), list);
    }
    return kept;
}

QString language(const std::vector<Meeting> &meetings)
{
    if (meetings.empty())
        return PrepPrompt::english;
    // Counts in order of first appearance, so a tie goes to the language seen first.
    std::vector<std::pair<QString, int>> counts;
    for (const Meeting &meeting : meetings) {
        const QString lang = PrepPrompt::language(meeting.title);
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto &entry) { return entry.first == lang; });
        if (it == counts.end())
            counts.emplace_back(lang, 1);
        else
            it->second += 1;
    }
    // Korean needs only half of the titles, not the most: with 2 of 4 it wins even if English was
    // seen first. With 2 of 5 the test 4 >= 5 fails and the plain count below decides.
    for (const auto &[lang, count] : counts)
        if (lang == PrepPrompt::korean && 2 * static_cast<size_t>(count) >= meetings.size())
            return PrepPrompt::korean;
    // max_element returns the first of equal maxima, which is what makes the order of `counts`
    // settle a tie.
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    return best->first;
}

QString userMessage(const std::vector<Meeting> &meetings, const QDateTime &day, const PrepTexts &prepTexts,
                    const Subjects &subjects, const std::optional<QString> &selfEmail, const QStringList &aliases,
                    const QString &language, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    // Both moments are turned into dates of the same zone first, so the distance counts calendar
    // days: from 23:00 to 01:00 the next morning is "in 1 day".
    const QDate date = day.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    QString text = u"DAY: "_s + locale.toString(date, dayFormat(locale)) + u" ("_s + relativeDay(today.daysTo(date)) +
                   u")\n"_s;

    // Numbers start at 1, and focusItems() subtracts that 1 again.
    qsizetype number = 0;
    for (const Meeting &meeting : meetings) {
        ++number;
        text += u"\nMEETING "_s + QString::number(number) + u": "_s + DateStyle::shortTime(meeting.start, zone, locale) +
                u" \u2013 "_s + DateStyle::shortTime(meeting.end, zone, locale) + u" | "_s +
                PrepPrompt::secondPerson(meeting.title, aliases);

        const std::vector<Attendee> others = meeting.otherAttendees();
        if (!others.empty()) {
            text += u" | with "_s + AttendeeNames::summary(others, 3).value_or(QString());
            // The set names each outside domain once and in sorted order, however the attendees
            // are listed.
            std::set<QString> domains;
            for (const Attendee &attendee : others)
                if (auto domain = CompanySites::companyDomain(attendee.email, selfEmail))
                    domains.insert(*domain);
            if (!domains.empty()) {
                QStringList list(domains.begin(), domains.end());
                text += u" (external: "_s + list.join(u", "_s) + u")"_s;
            }
            // Inside the attendee block, so a meeting without other people is not marked as
            // hosted.
            if (meeting.isOrganizedByMe)
                text += u" | you host"_s;
        }
        text += u'\n';

        // The note is cut before the reader's names are replaced, so the limit applies to the
        // original text and the line may end up longer or shorter.
        if (const auto prep = prepTexts.constFind(meeting.id); prep != prepTexts.constEnd()) {
            text += u"  Prep note: "_s + PrepPrompt::secondPerson(cut(*prep, promptPrepLimit), aliases) + u'\n';
        } else if (const QStringList list = subjects.value(meeting.id); !list.isEmpty()) {
            QStringList shown;
            for (const QString &subject : list)
                shown.append(PrepPrompt::secondPerson(subject, aliases));
            text += u"  Possibly related email subjects (may be unrelated): "_s + shown.join(u"; "_s) + u'\n';
        }
    }

    // The language is repeated at the end of the material although the system prompt sets it as
    // well.
    text += u"\nReturn the JSON now, in "_s + language + u". "_s + PrepPrompt::languageInstruction(language);
    return text;
}

QString systemPrompt(const QString &language)
{
    // The rules do not depend on the language, so they are built once. The keys "summary",
    // "focus", "text" and "meeting" are the ones parse() and item() read, and must change together
    // with them. The limit on focus points is only a request to the model; focusItems() applies
    // maxFocus itself.
    static const QString rules = QStringList{
        uR"(Return ONLY JSON, no markdown: {"summary": "…", "focus": [{"text": "…", "meeting": 1}]})"_s,
        uR"(- "summary": one sentence (under 25 words) on the shape of the day: the busiest stretch and the meeting that matters most. Don't just restate how many meetings there are.)"_s,
        uR"(- "focus": up to 3 concrete things to prepare or remember for that day, most important first, each under 20 words and naming the meeting it concerns; "meeting" is that MEETING's number. Skip routine meetings with nothing notable. If nothing stands out, return an empty list.)"_s,
        u"Rules:"_s,
        u"- Use only the material provided. Never invent facts, names, or numbers."_s,
        uR"(- The reader appears as "you" / "your" / "본인". Address them directly; in Korean, Japanese, or Chinese leave the subject out. Never name the reader.)"_s,
        u"- Never mention where information came from (emails, notes, Slack)."_s,
        u"- Email subjects listed under a meeting may be unrelated. Use one only if it clearly concerns that meeting; never attach the same subject or topic to more than one meeting, and never repeat the same point twice."_s,
        uR"(- Don't write times or meeting titles in "text" beyond a short reference; the meeting is shown next to it.)"_s,
    }.join(u'\n');
    return u"You write a short briefing of the reader's meetings on the given DAY. Always write in "_s + language +
           u". "_s + PrepPrompt::languageInstruction(language) + u'\n' + rules;
}

// Reads the model's answer in up to two attempts and reports a failure as a short code for the
// log. A failure does not mean an empty result: with "no_summary" the focus entries are still
// filled in.
Parsed parse(const QString &answer)
{
    Parsed parsed;
    // Taking everything from the first to the last brace drops a code fence or a sentence around
    // the JSON. An answer with a closing brace only before the opening one has no JSON.
    const qsizetype open = answer.indexOf(u'{');
    const qsizetype close = answer.lastIndexOf(u'}');
    if (open < 0 || close < 0 || close <= open) {
        parsed.failure = u"no_json"_s;
        return parsed;
    }

    const QString candidateA = answer.mid(open, close - open + 1);
    std::optional<QJsonObject> object = readObject(candidateA);
    if (!object) {
        // The second attempt turns line breaks into spaces and removes a comma before a closing
        // bracket, so "[1, 2, ]" reads as "[1, 2]". It comes second because the replacement does
        // not know about strings and would also change ",}" inside a text.
        static const QRegularExpression trailingComma(u",\\s*([}\\]])"_s);
        QString candidateB = candidateA;
        candidateB.replace(u'\n', u' ').replace(u'\r', u' ');
        candidateB.replace(trailingComma, u"\\1"_s);
        object = readObject(candidateB);
    }
    if (!object) {
        parsed.failure = u"invalid_json"_s;
        return parsed;
    }

    // Read ahead of the summary, so the entries are in the result whichever way the function
    // returns.
    const QJsonValue focus = object->value(u"focus"_s);
    if (focus.isArray()) {
        const QJsonArray entries = focus.toArray();
        for (const QJsonValue &entry : entries)
            if (auto read = item(entry))
                parsed.focus.push_back(*read);
    }

    const QJsonValue summary = object->value(u"summary"_s);
    if (summary.isString()) {
        const QString trimmed = summary.toString().trimmed();
        // A summary of nothing but white space counts as missing.
        if (!trimmed.isEmpty()) {
            parsed.summary = trimmed;
            return parsed;
        }
    }
    parsed.failure = u"no_summary"_s;
    return parsed;
}

std::vector<DailyBrief::Focus> focusItems(const std::vector<Answer::Item> &items, const std::vector<Meeting> &selected)
{
    std::vector<DailyBrief::Focus> focus;
    // The limit is applied before blank entries are skipped, so a skipped entry uses up its place
    // and later ones do not move up.
    const size_t considered = std::min(items.size(), static_cast<size_t>(maxFocus));
    for (size_t i = 0; i < considered; ++i) {
        const Answer::Item &entry = items[i];
        if (!entry.text)
            continue;
        const QString text = entry.text->trimmed();
        if (text.isEmpty())
            continue;
        DailyBrief::Focus item;
        item.text = cleanReaderAddress(text);
        // Compared as 64-bit integers before any narrowing: a number outside
        // the meetings that were sent refers to none.
        if (entry.meeting && *entry.meeting >= 1 && *entry.meeting <= static_cast<qint64>(selected.size())) {
            // With four meetings, number 2 picks index 1, while 0 or 9 never gets here and leaves
            // a focus item without meeting or time.
            const Meeting &meeting = selected[static_cast<size_t>(*entry.meeting - 1)];
            item.meetingID = meeting.id;
            item.time = meeting.start;
        }
        focus.push_back(item);
    }
    return focus;
}

QString cleanReaderAddress(const QString &text)
{
    // Matches "you" in either case with Hangul directly after it, as in "You가", which becomes
    // "본인가". "you are" and words that merely end in "you" stay.
    static const QRegularExpression gluedYou(u"(?<![A-Za-z])you(?=[가-힣])"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    // Matches the word for reader only before one of the listed particles and not after Hangul:
    // "독자가" is replaced, "구독자가" (subscriber) and "독자적" are not.
    static const QRegularExpression reader(u"(?<![가-힣])독자(?=[의이가은는께에])"_s);
    QString cleaned = PrepPrompt::stripSourceTalk(text);
    cleaned.replace(gluedYou, u"본인"_s);
    cleaned.replace(u"독자님"_s, u"본인"_s);
    cleaned.replace(reader, u"본인"_s);
    return cleaned;
}

// The outcome of the write is ignored, so an unsuccessful save does not change the briefing.
void saveDebugInput(const QString &user, const QString &path)
{
    // The message holds mail subjects and names: written through the record
    // store, so the file is owner-only from its first byte and never seen half-written.
    (void)StoredJSON::saveBytes(user.toUtf8(), path);
}

// Uses the same file as a default Environment, for callers that have no environment at hand.
void saveDebugInput(const QString &user)
{
    saveDebugInput(user, QDir(AppInfo::supportDirectory()).filePath(debugInputFileName));
}

} // namespace MorningBriefService
