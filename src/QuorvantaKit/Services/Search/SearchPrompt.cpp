/*
 * Turns a question and the records found for it into a short cited answer. The coroutine at the
 * end drives the work: it searches, asks the model for keywords when few hits come back, writes
 * the prompts in the question's language, then trims, caps and cites the reply. Record numbers in
 * the prompt follow the order of the hit list, so the list returned must be the one the prompt was
 * built from. The functions pass everything by argument and keep no mutable state between calls.
 */
#include "Services/Search/SearchPrompt.h"

#include "Support/Error.h"
#include "Support/IcuTimeZoneID.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// The text of an ICU date pattern for the skeleton in the locale and zone, or
// none when ICU cannot make one.
std::optional<QString> icuFormat(const QDateTime &when, const char *skeleton, const QLocale &locale,
                                 const QTimeZone &zone)
{
    // ICU reports failure through this variable and later calls do nothing once it holds an error,
    // so it is checked before each result is used.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !generator)
        return std::nullopt;
    // The skeleton only names the wanted fields; this call picks their order and punctuation for
    // the locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status))
        return std::nullopt;
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    if (U_FAILURE(status))
        return std::nullopt;
    const QString zoneID = zone.isValid() ? IcuTimeZoneID::of(zone, when) : QStringLiteral("UTC");
    // The format takes ownership of the zone, so it is not deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(zoneID.utf16(), int32_t(zoneID.size()))));
    icu::UnicodeString out;
    format.format(static_cast<UDate>(when.toMSecsSinceEpoch()), out);
    // The length is passed because the ICU buffer need not end in a null, and the text is copied
    // because `out` dies on return.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

// Year, abbreviated month, day, abbreviated weekday.
QString formatDay(const QDateTime &when, const QLocale &locale, const QTimeZone &zone)
{
    if (auto text = icuFormat(when, "yMMMdEEE", locale, zone))
        return *text;
    // Reached only when ICU fails. The names still follow the locale but the field order is fixed,
    // and the time is moved to the zone first so that the date is the local day there.
    return locale.toString(when.toTimeZone(zone).date(), QStringLiteral("ddd, MMM d, yyyy"));
}

// The day, then hour (with AM/PM where the locale uses it) and minute.
QString formatDayAndTime(const QDateTime &when, const QLocale &locale, const QTimeZone &zone)
{
    // The "j" in the skeleton asks for the locale's own hour cycle.
    if (auto text = icuFormat(when, "yMMMdEEEjmm", locale, zone))
        return *text;
    return locale.toString(when.toTimeZone(zone), QStringLiteral("ddd, MMM d, yyyy, h:mm AP"));
}

QString status(const QDateTime &at, const QDateTime &now, const QTimeZone &zone)
{
    // Tested before the day, so a later time today is upcoming. With now at 10:00, a record at
    // 15:00 is "upcoming" and one at 09:00 is "today".
    if (at > now)
        return QStringLiteral("upcoming");
    if (at.toTimeZone(zone).date() == now.toTimeZone(zone).date())
        return QStringLiteral("today");
    return QStringLiteral("past");
}

} // namespace

namespace SearchPrompt {

QString keywordPrompt()
{
    return QStringLiteral(
        "You turn a question about the reader's meetings into search keywords.\n"
        "Return ONLY JSON: {\"keywords\": [\"…\"]}\n"
        "- 3 to 8 keywords: the names, companies, projects, and topics in the question, each in its original form "
        "AND translated (Korean ↔ English), e.g. \"엔비디아\" → \"엔비디아\", \"NVIDIA\".\n"
        "- Nouns only. No question words, verbs, dates, or generic words like meeting, 미팅, notes.");
}

QStringList parseKeywords(const QString &reply)
{
    // Taking the first "{" to the last "}" lets prose or a code fence surround the JSON. Two
    // separate objects in one reply would be taken as one span, fail to parse and give no
    // keywords.
    const qsizetype open = reply.indexOf(QLatin1Char('{'));
    const qsizetype close = reply.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue member = document.object().value(QStringLiteral("keywords"));
    if (!member.isArray())
        return {};
    QStringList keywords;
    const QJsonArray array = member.toArray();
    for (const QJsonValue &value : array) {
        // One entry that is not a string rejects the whole list, before any keyword is taken.
        if (!value.isString())
            return {};
    }
    for (const QJsonValue &value : array) {
        const QString keyword = value.toString().trimmed();
        // Blank entries do not count towards the eight; the limit is applied here whatever the
        // prompt asked for.
        if (!keyword.isEmpty() && keywords.size() < 8)
            keywords << keyword;
    }
    return keywords;
}

// Korean, Japanese and Chinese characters weigh three times a Latin letter, so a foreign name does
// not decide the language. "NVIDIA 미팅" scores 6 for English and 2 × 3 = 6 for Korean, and the tie
// goes to Korean. A single kana moves all Han characters from Chinese to Japanese.
QString language(const QString &text)
{
    int hangul = 0;
    int kana = 0;
    int han = 0;
    int latin = 0;
    const QList<uint> scalars = text.toUcs4();
    for (const uint c : scalars) {
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7A3))
            ++hangul;
        else if (c >= 0x3040 && c <= 0x30FF)
            ++kana;
        else if (c >= 0x4E00 && c <= 0x9FFF)
            ++han;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ++latin;
    }
    // Ties go to the earlier language of this list.
    const std::pair<QString, int> scores[] = {
        {QStringLiteral("Korean"), 3 * hangul},
        {QStringLiteral("Japanese"), kana > 0 ? 3 * (kana + han) : 0},
        {QStringLiteral("Chinese"), kana == 0 ? 3 * han : 0},
        {QStringLiteral("English"), latin},
    };
    // The strict comparison below is what keeps the earlier entry on a tie.
    const std::pair<QString, int> *best = &scores[0];
    for (const auto &score : scores)
        if (score.second > best->second)
            best = &score;
    // A text with no counted character, such as "2024?", is taken as English.
    return best->second < 1 ? QStringLiteral("English") : best->first;
}

QString languageLine(const QString &language)
{
    if (language == QLatin1String("Korean"))
        return QStringLiteral("반드시 한국어로 작성하세요.");
    if (language == QLatin1String("Japanese"))
        return QStringLiteral("必ず日本語で書いてください。");
    if (language == QLatin1String("Chinese"))
        return QStringLiteral("请务必用中文撰写。");
    return QStringLiteral("Write it in English.");
}

QString system(const QString &language)
{
    // The record names explained here are the source strings of SearchQuery::label, which heads
    // each entry of a hit's context, so a change to one needs the other.
    return QStringLiteral("You answer the reader's question about their own meetings using only the numbered RECORDS. "
                          "Always write in ")
        + language + QStringLiteral(". ") + languageLine(language)
        + QStringLiteral(
            "\nWhat each record is:\n"
            "- Meeting: the calendar entry (time, people, place, invite text).\n"
            "- Prep note: background written BEFORE the meeting. It is not a record of what was said or decided in it.\n"
            "- Your note: what the reader wrote themselves (plans, decisions they noted, questions they mean to ask). "
            "Most reliable. A question in it is something the reader planned to ask — say \"you noted to ask/check …\", "
            "never that it was raised, discussed, or answered.\n"
            "- Daily briefing: that morning's summary of the day.\n"
            "How to answer:\n"
            "- 1–3 short sentences, the direct answer first. Put a citation like [1] right after every fact, even when "
            "there is only one record.\n"
            "- Say only what the records say. Don't turn background or open questions into things that were discussed "
            "or agreed; if the question asks what happened in a meeting and only a prep note exists, answer with what "
            "was on the table going in (\"going in, …\").\n"
            "- If the records don't answer it, say so in one sentence, then at most one short sentence on the closest "
            "related record.\n"
            "- Dates relative to TODAY when close (today, tomorrow, last Tuesday); otherwise month and day; the year "
            "only if it isn't this year.\n"
            "- Don't repeat a fact, don't mention record numbers except as citations, no markdown or lists.");
}

QString user(const QString &question, const QList<SearchIndex::Hit> &hits, const QDateTime &now, const QString &language,
             const QLocale &locale, const QTimeZone &zone)
{
    QString out = QStringLiteral("TODAY: ") + formatDay(now, locale, zone) + QStringLiteral("\n\nRECORDS\n");
    int n = 0;
    for (const SearchIndex::Hit &hit : hits) {
        // The counter is raised before it is written, so the first hit is [1]. The context may
        // span several lines, one or more for each document of the hit.
        out += QLatin1Char('[') + QString::number(++n) + QStringLiteral("] ") + hit.title + QStringLiteral(" — ")
            + formatDayAndTime(hit.at, locale, zone) + QStringLiteral(" (") + status(hit.at, now, zone)
            + QStringLiteral(")\n") + hit.context + QStringLiteral("\n\n");
    }
    out += QStringLiteral("QUESTION: ") + question + QStringLiteral("\n\nAnswer in ") + language + QStringLiteral(". ")
        + languageLine(language);
    return out;
}

QString ensureCitation(const QString &text, const QList<SearchIndex::Hit> &hits)
{
    // Only "[" and a digit are required, so "[1]" and "[1, 2]" both count as citations.
    static const QRegularExpression citation(QStringLiteral("\\[\\d+"), QRegularExpression::UseUnicodePropertiesOption);
    if (!text.isEmpty() && !hits.isEmpty() && !citation.match(text).hasMatch())
        return text + QStringLiteral(" [1]");
    return text;
}

QString capped(const QString &text)
{
    if (text.size() <= maxAnswerLength)
        return text;
    const qsizetype room = maxAnswerLength - 1; // the ellipsis takes one unit
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // A cut inside a grapheme cluster moves back to the cluster's start, so an emoji or a combined
    // letter is not split.
    graphemes.setPosition(room);
    qsizetype cut = graphemes.isAtBoundary() ? room : graphemes.toPreviousBoundary();
    if (cut < 0)
        cut = 0;
    // A line break is used only if it keeps at least half the room. With room 32767 the bound is
    // 16383: a last break at 30000 becomes the cut, one at 5000 is ignored.
    const qsizetype lineBreak = text.lastIndexOf(QLatin1Char('\n'), cut - 1);
    if (lineBreak >= room / 2)
        cut = lineBreak;
    QString out = text.left(cut);
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out + QChar(0x2026);
}

// The parameters are taken by value because the coroutine frame must own them across each
// suspension.
QCoro::Task<Result> answer(QString question, std::shared_ptr<SearchIndex> index, std::shared_ptr<SearchModel> model,
                           QDateTime now, Async::Context context)
{
    Result result;
    context.token.throwIfCancelled();
    result.hits = co_await index->search(question, 8, now);
    context.token.throwIfCancelled();

    if (result.hits.size() <= 2) {
        std::optional<QString> reply;
        const QString keywordSystem = keywordPrompt();
        try {
            reply = co_await model->complete(keywordSystem, question, 200, 0.0, true, context);
        } catch (...) {
            // An unusable keyword request leaves the hits as they are; a cancellation ends the answer.
        }
        // The catch above swallows a cancellation too, so this check is what ends the answer then.
        context.token.throwIfCancelled();
        const QStringList keywords = reply ? parseKeywords(*reply) : QStringList();
        if (!keywords.isEmpty()) {
            const QString keywordQuery = keywords.join(QLatin1Char(' '));
            const QList<SearchIndex::Hit> more = co_await index->search(keywordQuery, 8, now);
            context.token.throwIfCancelled();
            // First-search hits keep their places ahead of the new ones. The two searches score
            // against different terms, so the joined list is not sorted again.
            QSet<QString> seen;
            for (const SearchIndex::Hit &hit : std::as_const(result.hits))
                seen.insert(hit.identity());
            for (const SearchIndex::Hit &hit : more)
                if (!seen.contains(hit.identity()))
                    result.hits << hit;
            // Up to 2 + 8 = 10 hits can be here.
            if (result.hits.size() > 8)
                result.hits = result.hits.mid(0, 8);
            // Set even when the second search brought nothing new.
            result.expanded = true;
        }
    }

    // Without records no answer is requested, and `text` stays absent.
    if (result.hits.isEmpty())
        co_return result;

    const QString lang = language(question);
    const QString answerSystem = SearchPrompt::system(lang);
    const QString prompt = user(question, result.hits, now, lang);
    const QString reply = co_await model->complete(answerSystem, prompt, 700, 0.2, false, context);
    context.token.throwIfCancelled();
    // The cap comes first, so that a citation lost with the cut tail is noticed and " [1]" is not
    // itself cut off.
    result.text = ensureCitation(capped(reply.trimmed()), result.hits);
    co_return result;
}

} // namespace SearchPrompt
