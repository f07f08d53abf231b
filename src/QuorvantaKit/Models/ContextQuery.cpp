/*
 * Extracts topic words from a meeting and turns them into Gmail and Slack search strings. Text is
 * cut into grapheme clusters, gathered into words and filtered; the words of the title are
 * preferred and the description is the fallback. Those topics are then compared with the names and
 * addresses of the other attendees to tell a real subject from a title that only names people.
 * Both query builders rely on that distinction: Slack gets no search for a people title, and Gmail
 * gets at most one, built from the participants.
 */
#include "Models/ContextQuery.h"

#include "Support/TextCut.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The text must not be empty, as front() is read unchecked; graphemeClusters yields only non-empty
// pieces. A surrogate pair is joined into one code point, so letters outside the basic plane are
// classified correctly.
char32_t firstCodePoint(QStringView text)
{
    const QChar c = text.front();
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(1));
    return c.unicode();
}

// Only the first code point decides, so a letter followed by combining accents still counts as a
// letter.
bool isLetterOrNumber(QStringView character) { return QChar::isLetterOrNumber(firstCodePoint(character)); }
bool isNumber(QStringView character) { return QChar::isNumber(firstCodePoint(character)); }

// The text cut into characters (grapheme clusters).
QList<QStringView> graphemeClusters(const QString &text)
{
    // The views point into `text` and hold no copy, so the string must outlive the list.
    QList<QStringView> out;
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype end;
    while ((end = finder.toNextBoundary()) != -1) {
        if (end > start)
            out.append(QStringView(text).mid(start, end - start));
        start = end;
    }
    return out;
}

// A word made only of hyphens becomes empty, and acceptable() then rejects it. Inner hyphens stay,
// as in "follow-up".
QString stripHyphens(const QString &word)
{
    qsizetype from = 0;
    qsizetype to = word.size();
    while (from < to && word.at(from) == u'-')
        ++from;
    while (to > from && word.at(to - 1) == u'-')
        --to;
    return word.mid(from, to - from);
}

bool acceptable(const QString &word, const QStringList &accepted)
{
    const QList<QStringView> chars = graphemeClusters(word);
    // Length is counted in grapheme clusters, not UTF-16 units, so one emoji built from several
    // code points is still too short.
    if (chars.size() < 2)
        return false;
    if (std::all_of(chars.begin(), chars.end(), isNumber))
        return false;
    // The whole word is looked up, hyphens included, which is why the stop list holds both
    // "catch-up" and "catchup".
    if (ContextQuery::stopwords().contains(word.toLower()))
        return false;
    return std::none_of(accepted.begin(), accepted.end(),
                        [&](const QString &a) { return a.compare(word, Qt::CaseInsensitive) == 0; });
}

// Only the words are lower-cased here, so an entry of `excluding` with a capital letter would
// never match.
QStringList withoutExcluded(const QStringList &words, const QSet<QString> &excluding)
{
    QStringList out;
    for (const QString &w : words) {
        if (!excluding.contains(w.toLower()))
            out << w;
    }
    return out;
}

// Each character of `separators` splits on its own, and empty pieces are dropped.
QStringList splitAt(const QString &text, const QString &separators)
{
    QStringList out;
    QString current;
    for (const QChar c : text) {
        if (separators.contains(c)) {
            if (!current.isEmpty())
                out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

// Words of the other attendees' names and addresses, lower-cased.
QSet<QString> nameWords(const Meeting &meeting)
{
    QSet<QString> words;
    for (const Attendee &attendee : meeting.otherAttendees()) {
        const QString name = attendee.name.value_or(QString()).toLower();
        QString current;
        for (const QStringView c : graphemeClusters(name)) {
            if (isLetterOrNumber(c)) {
                // Anything but a letter or number ends a word, so "Lee, Jane (Sales)" gives "lee",
                // "jane" and "sales".
                current += c;
            } else if (!current.isEmpty()) {
                words.insert(current);
                current.clear();
            }
        }
        if (!current.isEmpty())
            words.insert(current);

        // Only the part before "@" adds words; otherwise a company's domain name in a title could
        // pass for a person.
        const QStringList addressParts = splitAt(attendee.email.toLower(), QStringLiteral("@"));
        if (!addressParts.isEmpty()) {
            for (const QString &piece : splitAt(addressParts.first(), QStringLiteral(".-_+")))
                words.insert(piece);
        }
    }
    return words;
}

QString firstDescriptionLine(const QString &details)
{
    // "\r\n" comes first in the pattern so that the pair counts as one break.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    for (const QString &line : details.split(lineBreak)) {
        const bool blank = std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
        if (!blank)
            return line;
    }
    return {};
}

// Gmail operators added to each mailbox query: they leave out promotions, social mail and messages
// with calendar attachments.
const QString filter = QStringLiteral("-category:promotions -category:social -filename:ics");

} // namespace

namespace ContextQuery {

const QSet<QString> &stopwords()
{
    static const QSet<QString> words = {
        "the", "a", "an", "and", "or", "of", "for", "to", "with", "on", "in", "at", "by", "from", "about", "our",
        "my", "your", "re", "fw", "fwd", "vs", "x", "w", "meeting", "meet", "sync", "call", "chat", "catch", "up",
        "catchup", "catch-up", "weekly", "daily", "monthly", "biweekly", "bi-weekly", "quarterly", "standup",
        "stand-up", "1on1", "one-on-one", "review", "discussion", "discuss", "check", "checkin", "check-in",
        "session", "intro", "introduction", "connect", "touch", "base", "team", "hold", "tbd", "busy", "invitation",
        "updated", "invite", "zoom", "google", "teams", "online", "virtual", "quick", "follow", "followup",
        "follow-up", "kickoff", "kick-off", "weekly-sync", "미팅", "회의", "주간", "정기", "논의", "점검", "통화",
    };
    return words;
}

QStringList keywords(const QString &text, int limit)
{
    QStringList accepted;
    if (limit <= 0)
        return accepted;
    QString word;
    // Called at each character that cannot belong to a word, and once more after the loop for the
    // last word. Runs of separators pass an empty candidate, which acceptable() turns down.
    // "Weekly sync: Q3 budget" gives "Q3" and "budget", since the first two are stop words.
    auto endWord = [&] {
        const QString candidate = stripHyphens(word);
        word.clear();
        if (acceptable(candidate, accepted))
            accepted << candidate;
    };
    for (const QStringView c : graphemeClusters(text)) {
        if (isLetterOrNumber(c) || c == u'-') {
            word += c;
            continue;
        }
        endWord();
        if (accepted.size() >= limit) // later words can no longer change the first `limit`
            return accepted;
    }
    endWord();
    return accepted.mid(0, limit);
}

QStringList topicKeywords(const Meeting &meeting, const QSet<QString> &excluding)
{
    // Up to eight words are read though only four are kept, so that words removed by `excluding`
    // can be replaced by later ones. If all are excluded, the description is used.
    const QStringList fromTitle = withoutExcluded(keywords(meeting.title, 8), excluding);
    if (!fromTitle.isEmpty())
        return fromTitle.mid(0, 4);
    if (meeting.details) {
        const QString line = TextCut::prefix(firstDescriptionLine(*meeting.details), 120);
        return withoutExcluded(keywords(line, 6), excluding).mid(0, 3);
    }
    return {};
}

bool isPeopleTitle(const Meeting &meeting, const QSet<QString> &excluding)
{
    const QStringList topics = topicKeywords(meeting, excluding);
    if (topics.isEmpty())
        return true;
    const QSet<QString> names = nameWords(meeting);
    // Every topic must be a name word: with Jane invited, "Jane budget" is not a people title
    // because "budget" matches nobody.
    return std::all_of(topics.begin(), topics.end(), [&](const QString &k) { return names.contains(k.toLower()); });
}

QStringList gmailQueries(const Meeting &meeting, const std::optional<QString> &selfEmail, int days,
                         const QSet<QString> &excluding)
{
    QStringList terms;
    // A hyphenated term is quoted so that it is searched as one phrase.
    for (const QString &k : topicKeywords(meeting, excluding).mid(0, 3))
        terms << (k.contains(u'-') ? u'"' + k + u'"' : k);
    if (terms.isEmpty())
        return {};

    const QString window = QStringLiteral("newer_than:%1d").arg(days);
    const QString topic = terms.join(u' ');

    const std::optional<QString> self = selfEmail ? std::optional<QString>(selfEmail->toLower()) : std::nullopt;
    QStringList others;
    for (const Attendee &attendee : meeting.otherAttendees()) {
        const QString address = attendee.email.toLower();
        // Without a known own address `self` is empty and equals no address, so nobody is left out
        // here.
        if (address != self)
            others << address;
    }
    QString participants;
    if (!others.isEmpty()) {
        QStringList parts;
        // Each address adds a from: and a to: term, so eight people make sixteen. In Gmail, braces
        // mean that any one of the terms is enough.
        for (const QString &address : others.mid(0, 8))
            parts << QStringLiteral("from:") + address << QStringLiteral("to:") + address;
        participants = u'{' + parts.join(u' ') + u'}';
    }

    QStringList queries;
    // The searches go from narrow to broad: topic with participants, all topic words, then any one
    // of them. The last needs two terms, as with one it would repeat the second search.
    if (!isPeopleTitle(meeting, excluding)) {
        if (!participants.isEmpty())
            queries << window + u' ' + topic + u' ' + participants + u' ' + filter;
        queries << window + u' ' + topic + u' ' + filter;
        if (terms.size() >= 2)
            queries << window + QStringLiteral(" {") + topic + QStringLiteral("} ") + filter;
        return queries;
    }
    // A people title has no topic to search for, so the participants alone must narrow the
    // results. That is tried only for up to three others and at most 14 days: `days` of 30 becomes
    // 14, while 7 stays 7.
    if (!participants.isEmpty() && others.size() <= 3)
        queries << QStringLiteral("newer_than:%1d ").arg(std::min(days, 14)) + participants + u' ' + filter;
    return queries;
}

std::optional<QString> slackQuery(const Meeting &meeting, int days, const QDateTime &now,
                                  const QSet<QString> &excluding, const QTimeZone &zone)
{
    const QStringList topics = topicKeywords(meeting, excluding);
    if (topics.isEmpty() || isPeopleTitle(meeting, excluding))
        return std::nullopt;
    // The day is counted in the given zone: at 20:00 UTC a zone at +09:00 is already on the next
    // date.
    const QDateTime local = now.toTimeZone(zone);
    QDateTime since = local.addDays(-days);
    // If the subtraction leaves the range of valid dates, the search starts from the current day.
    if (!since.isValid())
        since = local;
    return topics.mid(0, 2).join(u' ') + QStringLiteral(" after:") + since.date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace ContextQuery
