/*
 * Queries the Gmail messages API in two steps: a search query gives message ids, then the messages
 * behind them are read, in parallel where there are several. Full messages are parsed on the
 * worker pool and reduced to a cleaned excerpt or to the tail of the body, while metadata reads
 * give sender, subject, date and Gmail's excerpt. Searches and recent mail are requested on every
 * call; history and latest body go through two process-wide caches. The requests run as static
 * coroutines holding their own copy of the service.
 */
#include "Services/Google/GmailService.h"
#include "Support/ServiceEndpoints.h"

#include "Services/Google/GmailBodyExtractor.h"
#include "Support/RequestCache.h"
#include "Support/HTTP.h"
#include "Support/Log.h"
#include "Support/TextCut.h"
#include "Support/TextUtils.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

using GmailHistoryCache = RequestCache<QStringList, GmailService::History>;
using BodyCache = RequestCache<QStringList, std::optional<QString>>;

// Created at first use and shared by every GmailService in the process, which is why the keys must
// name the account.
GmailHistoryCache &gmailHistoryCache()
{
    static GmailHistoryCache cache(300, 256);
    return cache;
}

// The cached value is itself optional, so "no mail found" is an ordinary result of a load and not
// a failure.
BodyCache &bodyCache()
{
    static BodyCache cache(300, 256);
    return cache;
}

// A missing subject and one made only of blanks both end as the placeholder, because the trimmed
// text is what is tested.
QString subjectOf(const GmailMessage &message)
{
    const QString subject = message.header(QStringLiteral("Subject")).value_or(QString()).trimmed();
    return subject.isEmpty() ? QCoreApplication::translate("GmailService", "(no subject)") : subject;
}

// How much of a body is decoded and cleaned: far more than an excerpt or a
// signature keeps, so a normal mail is read whole, while a huge one costs no
// more than this.
constexpr qsizetype plainBodyUnits = 64 * 1024;
// Through find()'s four bytes per unit and three bytes per four characters, the 65,536 plain units
// allow at most 349,548 base64 characters to be decoded, and these 262,144 units at most
// 1,398,124.
constexpr qsizetype htmlBodyUnits = 256 * 1024; // markup and styles take room before the text

// The plain-text body of a message, from its start only: its first text/plain
// part, else its first text/html part as plain text; nothing without a
// payload or either part.
std::optional<QString> chosenBody(const GmailMessage &message)
{
    if (!message.payload)
        return std::nullopt;
    // The whole tree is searched for plain text before HTML is considered. The test is on the
    // optional, not on the text, so a plain part holding only blanks still wins over an HTML one.
    if (auto plain = GmailBodyExtractor::find(*message.payload, QStringLiteral("text/plain"), plainBodyUnits))
        return plain;
    if (auto html = GmailBodyExtractor::find(*message.payload, QStringLiteral("text/html"), htmlBodyUnits))
        return TextUtils::plainText(*html);
    return std::nullopt;
}

// The last `count` user-perceived characters (the whole text when shorter).
QString lastCharacters(const QString &text, qsizetype count)
{
    // Walks back one grapheme at a time, so a surrogate pair or a letter with combining marks is
    // never split. For "abc" and a count of 2 the position goes 3, 2, 1 and "bc" is returned.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype seen = 0;
    qsizetype position = text.size();
    while (seen < count) {
        const qsizetype previous = finder.toPreviousBoundary();
        // A negative boundary means the start was passed before enough characters were counted:
        // "abc" with a count of 5 ends here and is returned whole.
        if (previous < 0)
            return text;
        position = previous;
        ++seen;
    }
    return text.mid(position);
}

} // namespace

GmailService::GmailService(QString base, GoogleAPI::Client api, AccountSource account)
    : m_base(std::move(base)), m_api(std::move(api)), m_account(std::move(account))
{
}

GmailService GmailService::forSignedInUser()
{
    // The account is handed over as a function, not as a value: it is asked again at each cached
    // lookup, so a change of account changes the cache key of a service that already exists.
    return GmailService(ServiceEndpoints::resolve(ServiceEndpoints::Service::googleAPIs, defaultBase), GoogleAPI::Client::signedIn(), &GoogleAPI::signedInEmail);
}

// The order of the replacements matters. Line ends are unified first, then tabs and no-break
// spaces become single spaces, so that the third pattern need only look for spaces; that pass
// empties the lines holding only blanks, which lets the last one count them. "a \t\r\n \r\n\r\nb"
// becomes "a \n \n\nb", then "a\n\n\nb", then "a\n\nb".
QString GmailService::normalise(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00A0}]+"));
    static const QRegularExpression aroundLineFeed(QStringLiteral(" *\\n *"));
    static const QRegularExpression emptyLines(QStringLiteral("\\n{3,}"));
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(blanks, QStringLiteral(" "));
    out.replace(aroundLineFeed, QStringLiteral("\n"));
    out.replace(emptyLines, QStringLiteral("\n\n"));
    return out.trimmed();
}

EmailSnippet GmailService::snippet(const GmailMessage &message)
{
    QString text = chosenBody(message).value_or(QString());
    // A blank body falls back to Gmail's own excerpt.
    if (text.trimmed().isEmpty())
        text = TextUtils::decodeEntities(message.snippet.value_or(QString()));
    // The fallback above is decided before quoted text is stripped, so a body that stripping
    // leaves empty stays empty. Normalising comes last so that gaps left by the stripping are
    // closed too.
    QString body = normalise(TextUtils::stripQuotedReply(text));
    // The limit counts characters of the cleaned text, and the ellipsis comes on top of it.
    // Trimming after the cut avoids a blank before the ellipsis when the cut falls just behind a
    // space.
    if (TextCut::characterCount(body) > bodyLimit)
        body = TextCut::prefix(body, bodyLimit).trimmed() + QChar(0x2026);

    EmailSnippet out;
    out.id = message.id;
    // A message without a thread id stands for its own thread.
    out.threadID = message.threadId.value_or(message.id);
    // Only a missing From header gets the placeholder; one that is present but empty stays empty,
    // unlike a blank subject.
    out.from = message.header(QStringLiteral("From")).value_or(QCoreApplication::translate("GmailService", "Unknown sender"));
    out.subject = subjectOf(message);
    out.date = message.date();
    out.body = body;
    return out;
}

// Never looks at the body, so a message fetched in "metadata" format is enough. Unlike snippet(),
// it leaves a missing sender empty, and the caller can tell that none was given.
GmailService::MessageMeta GmailService::meta(const GmailMessage &message)
{
    return MessageMeta{message.header(QStringLiteral("From")).value_or(QString()), subjectOf(message), message.date(),
                       TextUtils::decodeEntities(message.snippet.value_or(QString()))};
}

// ---- Requests ----

QCoro::Task<GmailService::MessageList> GmailService::list(GmailService self, QString query, int max, Async::Context context)
{
    const QUrl url = HTTP::url(self.m_base + QStringLiteral("/messages"),
                               {{QStringLiteral("q"), query}, {QStringLiteral("maxResults"), QString::number(max)}});
    auto request = self.m_api.get<MessageList>(url, context);
    co_return co_await std::move(request);
}

QCoro::Task<EmailSnippet> GmailService::fetch(GmailService self, QString id, Async::Context context)
{
    // The id becomes part of the path, so it is escaped: a slash or question mark in it would
    // otherwise address something else.
    const QUrl url = HTTP::url(self.m_base + QStringLiteral("/messages/") + HTTP::escape(id),
                               {{QStringLiteral("format"), QStringLiteral("full")}});
    // A full message may be megabytes: it is decoded and read on the worker pool.
    auto reading = self.m_api.body(url, context);
    const QByteArray bytes = co_await std::move(reading);
    // The capture by value shares the QByteArray's buffer instead of copying megabytes, and keeps
    // it alive for as long as the worker needs it.
    const auto excerpt = [bytes] { return snippet(GmailMessage::fromJSON(JSONReader::parse(bytes))); };
    auto excerpting = Async::onWorker(excerpt, context);
    co_return co_await std::move(excerpting);
}

QCoro::Task<GmailService::MessageMeta> GmailService::readMeta(GmailService self, QString id, Async::Context context)
{
    // The metadataHeaders key is repeated, once per header wanted. These must cover what meta()
    // reads: a header not asked for here would look to it like one the mail lacks.
    const QUrl url = HTTP::url(self.m_base + QStringLiteral("/messages/") + HTTP::escape(id),
                               {{QStringLiteral("format"), QStringLiteral("metadata")},
                                {QStringLiteral("metadataHeaders"), QStringLiteral("From")},
                                {QStringLiteral("metadataHeaders"), QStringLiteral("Subject")}});
    auto request = self.m_api.get<GmailMessage>(url, context);
    const GmailMessage message = co_await std::move(request);
    co_return meta(message);
}

// The metadata of every id at the same time, in id order, failed reads left out.
QCoro::Task<std::vector<GmailService::MessageMeta>> GmailService::metas(GmailService self, QStringList ids,
                                                                       Async::Context context)
{
    std::vector<QString> inputs(ids.begin(), ids.end());
    const auto read = [self, context](const QString &id, size_t) { return readMeta(self, id, context.child()); };
    auto group = Async::forEachParallel(inputs, read);
    const auto results = co_await std::move(group);
    // May end up shorter than the ids, even empty when every read failed; the caller is not told
    // which ones are missing.
    std::vector<MessageMeta> out;
    for (const auto &result : results)
        if (result.ok())
            out.push_back(*result.value);
    co_return out;
}

// ---- search and recent ----

QCoro::Task<std::vector<EmailSnippet>> GmailService::search(QStringList queries, int perQuery, int limit,
                                                            Async::Context context) const
{
    // Not a coroutine itself: it passes a copy of the service into a static one, whose frame then
    // owns it. A member coroutine would keep only the this pointer, which dangles if the service
    // is destroyed before the work resumes. The other request methods do the same.
    return searchIn(*this, std::move(queries), perQuery, limit, std::move(context));
}

// Runs all queries in parallel, merges their ids in query order without duplicates, cuts the
// merged list to the limit, and only then fetches the messages. With lists [1, 2] and [2, 3] and a
// limit of 2, messages 1 and 2 are fetched.
QCoro::Task<std::vector<EmailSnippet>> GmailService::searchIn(GmailService self, QStringList queries, int perQuery,
                                                              int limit, Async::Context context)
{
    std::vector<QString> inputs(queries.begin(), queries.end());
    const auto readList = [self, perQuery, context](const QString &query, size_t) {
        return list(self, query, perQuery, context.child());
    };
    auto listGroup = Async::forEachParallel(inputs, readList);
    const auto lists = co_await std::move(listGroup);

    // A failed query is logged and skipped; the search fails only when every query failed.
    const std::function<void(size_t, const std::exception_ptr &)> failed = [&context](size_t, const std::exception_ptr &error) {
        context.log(Log::Level::warning, Log::Category::gmail, QStringLiteral("search.failed"), Log::message(error),
                    Log::describe(error));
    };
    Async::failOnlyIfAllFailed(lists, failed);

    QStringList ids;
    // The set answers whether an id was met before, while the list keeps the order of first
    // appearance.
    QSet<QString> seen;
    for (const auto &result : lists) {
        if (!result.ok())
            continue;
        for (const auto &ref : result.value->messages.value_or(std::vector<MessageList::Ref>{})) {
            if (seen.contains(ref.id))
                continue;
            seen.insert(ref.id);
            ids.append(ref.id);
        }
    }

    // Cutting after the merge keeps duplicates from using up the limit. The clamp is needed
    // because mid() takes a length of -1 as "up to the end", which would fetch everything.
    ids = ids.mid(0, std::max(0, limit));
    std::vector<QString> kept(ids.begin(), ids.end());
    const auto read = [self, context](const QString &id, size_t) { return fetch(self, id, context.child()); };
    auto fetchGroup = Async::forEachParallel(kept, read);
    const auto messages = co_await std::move(fetchGroup);
    // Messages that could not be fetched are left out and not replaced by later ids, so fewer than
    // the limit may come back.
    std::vector<EmailSnippet> out;
    for (const auto &result : messages)
        if (result.ok())
            out.push_back(*result.value);
    co_return out;
}

QCoro::Task<std::vector<GmailService::MessageMeta>> GmailService::recent(QString query, int max, Async::Context context) const
{
    return recentIn(*this, std::move(query), max, std::move(context));
}

// With a single query there is nothing to fall back on, so a failed listing fails the call; a
// failed metadata read only drops its own message.
QCoro::Task<std::vector<GmailService::MessageMeta>> GmailService::recentIn(GmailService self, QString query, int max,
                                                                          Async::Context context)
{
    auto listing = list(self, query, max, context);
    const MessageList answer = co_await std::move(listing);
    QStringList ids;
    for (const auto &ref : answer.messages.value_or(std::vector<MessageList::Ref>{}))
        ids.append(ref.id);
    // A list longer than asked for is read only as far as asked.
    auto reads = metas(self, ids.mid(0, std::max(0, max)), context);
    co_return co_await std::move(reads);
}

// ---- history and latest body ----

QCoro::Task<GmailService::History> GmailService::history(QString email, std::optional<QString> topic, int days, int max,
                                                         Async::Context context) const
{
    return historyIn(*this, std::move(email), std::move(topic), days, max, std::move(context));
}

QCoro::Task<GmailService::History> GmailService::historyIn(GmailService self, QString email, std::optional<QString> topic,
                                                           int days, int max, Async::Context context)
{
    // Without an account source, or with no address from it, the key starts with an empty string.
    // The account has to be in the key because the cache is shared: one account's history would
    // otherwise answer for another.
    const QString account = self.m_account ? self.m_account().value_or(QString()) : QString();
    // The address is lower-cased here only, so spellings that differ in case share an entry. A
    // missing and an empty topic share one too, as both give the same query.
    const QStringList key{account, email.toLower(), topic.value_or(QString()), QString::number(days), QString::number(max)};
    const QDateTime now = self.m_api.clock()->now();
    // The load runs under the token the cache hands it, not under the caller's, which goes to
    // value() separately. Everything is captured by value, so the load does not lean on this
    // coroutine's frame.
    GmailHistoryCache::Load load = [self, email, topic, days, max, context](Async::CancelToken token) {
        return fetchHistory(self, email, topic, days, max, Async::Context{token, context.op});
    };
    auto cached = gmailHistoryCache().value(key, now, std::move(load), context.token);
    co_return co_await std::move(cached);
}

// Braces mean "any of" in Gmail's search, so mail from, to or copying the address counts. The rest
// narrows it: topic "budget" and 30 days append "budget newer_than:30d -filename:ics", the last
// term leaving out mail with calendar files.
QCoro::Task<GmailService::History> GmailService::fetchHistory(GmailService self, QString email, std::optional<QString> topic,
                                                              int days, int max, Async::Context context)
{
    // Built by concatenation: the address is outside text and must not be read for placeholders.
    const QString query = QStringLiteral("{from:") + email + QStringLiteral(" to:") + email + QStringLiteral(" cc:") + email +
                          QStringLiteral("} ") + topic.value_or(QString()) + QStringLiteral(" newer_than:") +
                          QString::number(days) + QStringLiteral("d -filename:ics");
    auto listing = list(self, query, max, context);
    const MessageList answer = co_await std::move(listing);
    QStringList ids;
    for (const auto &ref : answer.messages.value_or(std::vector<MessageList::Ref>{}))
        ids.append(ref.id);
    History history;
    // A list longer than asked for is read only as far as asked; the estimate counts it all.
    auto reads = metas(self, ids.mid(0, std::max(0, max)), context);
    history.recent = co_await std::move(reads);
    // Counted before the cut to max and regardless of failed reads. With 5 ids, a max of 4 and an
    // estimate of 3, at most 4 messages are read but the estimate becomes 5, so it is never below
    // what was listed.
    const qint64 listed = ids.size();
    history.estimate = answer.resultSizeEstimate ? std::max(*answer.resultSizeEstimate, listed) : listed;
    co_return history;
}

QCoro::Task<std::optional<QString>> GmailService::latestBody(QString email, int days, Async::Context context) const
{
    return latestBodyIn(*this, std::move(email), days, std::move(context));
}

// Unlike history, a failed load does not reach the caller: it is logged and gives the same empty
// result as finding no mail.
QCoro::Task<std::optional<QString>> GmailService::latestBodyIn(GmailService self, QString email, int days,
                                                               Async::Context context)
{
    const QString account = self.m_account ? self.m_account().value_or(QString()) : QString();
    const QStringList key{account, email.toLower(), QString::number(days)};
    const QDateTime now = self.m_api.clock()->now();
    try {
        BodyCache::Load load = [self, email, days, context](Async::CancelToken token) {
            return fetchLatestBody(self, email, days, Async::Context{token, context.op});
        };
        // The wait has to happen inside the try block, since a failure of the load surfaces at
        // co_await.
        auto cached = bodyCache().value(key, now, std::move(load), context.token);
        co_return co_await std::move(cached);
    } catch (...) {
        context.log(Log::Level::warning, Log::Category::people, QStringLiteral("gmail_signature.failed"), std::nullopt,
                    Log::describe(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> GmailService::fetchLatestBody(GmailService self, QString email, int days,
                                                                  Async::Context context)
{
    // Only mail sent by the address is wanted here, since the tail of the body is read for the
    // sender's signature.
    const QString query = QStringLiteral("from:") + email + QStringLiteral(" newer_than:") + QString::number(days) +
                          QStringLiteral("d");
    auto listing = list(self, query, 1, context);
    const MessageList answer = co_await std::move(listing);
    // No match is a normal result, whether the member is absent or an empty array; the check also
    // guards the front() below.
    if (!answer.messages || answer.messages->empty())
        co_return std::nullopt;
    const QUrl url = HTTP::url(self.m_base + QStringLiteral("/messages/") + HTTP::escape(answer.messages->front().id),
                               {{QStringLiteral("format"), QStringLiteral("full")}});
    // A full message may be megabytes: it is decoded and read on the worker pool.
    auto reading = self.m_api.body(url, context);
    const QByteArray bytes = co_await std::move(reading);
    const auto tail = [bytes] { return bodyTail(GmailMessage::fromJSON(JSONReader::parse(bytes))); };
    auto tailing = Async::onWorker(tail, context);
    co_return co_await std::move(tailing);
}

// Cleans the body as snippet() does but keeps its end instead of its start, and does not fall back
// to Gmail's excerpt. The end is that of the text chosenBody() returns, which is limited to the
// start of a huge body.
std::optional<QString> GmailService::bodyTail(const GmailMessage &message)
{
    const auto body = chosenBody(message);
    if (!body)
        return std::nullopt;
    const QString cleaned = normalise(TextUtils::stripQuotedReply(*body));
    // A body with nothing left after cleaning counts as no body.
    if (cleaned.isEmpty())
        return std::nullopt;
    return lastCharacters(cleaned, signatureLength);
}

// Empties both caches for all accounts and all service objects, as they are shared across the
// process.
void GmailService::clearCaches()
{
    gmailHistoryCache().clear();
    bodyCache().clear();
}
