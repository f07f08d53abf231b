#include "Services/AI/CompanySites.h"

#include "Services/AI/PublicHost.h"
#include "Support/HTTP.h"
#include "Support/Log.h"
#include "Support/TextCut.h"
#include "Support/TextUtils.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QHash>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {

using Page = std::optional<QByteArray>;

// What one request gave: its status, its content type and redirect target,
// and at most maxPageBytes of its body.
struct Hop {
    int status = 0;
    std::optional<QByteArray> contentType;
    std::optional<QByteArray> location;
    QByteArray body;
};

} // namespace

struct CompanySites::Config {
    HomePages pages;
    QList<QHostAddress> allowed;

    bool isAllowedForTesting(const QHostAddress &address) const
    {
        // Exactly these addresses: no IPv4-mapped or other equivalent form.
        for (const QHostAddress &a : allowed)
            if (a.isEqual(address, QHostAddress::StrictConversion))
                return true;
        return false;
    }
};

struct CompanySites::State {
    QHash<QString, Async::Shared<std::optional<QString>>> cache;
};

namespace {

void logRefused(const QUrl &url, const QString &reason)
{
    Log::shared().write(Log::Level::debug, Log::Category::http, QStringLiteral("request.refused"), reason,
                        {{QStringLiteral("req"), QStringLiteral("GET ") + url.host()}});
}

// The address to connect to for a URL, or none when the URL may not be read:
// its scheme, its name and every address the name resolves to are checked.
QCoro::Task<std::optional<QHostAddress>> checkedAddress(std::shared_ptr<const CompanySites::Config> config, QUrl url,
                                                        Async::CancelToken token)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        logRefused(url, QStringLiteral("scheme"));
        co_return std::nullopt;
    }
    if (!url.userInfo().isEmpty()) {
        logRefused(url, QStringLiteral("user info"));
        co_return std::nullopt;
    }
    const auto name = PublicHost::normalizedName(url.host(QUrl::FullyEncoded));
    if (!name || !PublicHost::isAllowedName(*name)) {
        logRefused(url, QStringLiteral("name"));
        co_return std::nullopt;
    }
    const CompanySites::Resolver resolve = config->pages.resolve ? config->pages.resolve : CompanySites::Resolver(&PublicHost::resolve);
    const QList<QHostAddress> addresses = co_await resolve(*name, token);
    if (addresses.isEmpty()) {
        logRefused(url, QStringLiteral("unresolved"));
        co_return std::nullopt;
    }
    bool allTesting = true;
    for (const QHostAddress &address : addresses) {
        const bool testing = config->isAllowedForTesting(address);
        allTesting = allTesting && testing;
        if (!testing && !PublicHost::isPublic(address)) {
            logRefused(url, QStringLiteral("address"));
            co_return std::nullopt;
        }
    }
    // Plain http only to an address a test allowed; everything else stays on https.
    if (scheme != QLatin1String("https") && !allTesting) {
        logRefused(url, QStringLiteral("scheme"));
        co_return std::nullopt;
    }
    co_return addresses.first();
}

// Aborts on the next turn of the event loop: aborting from inside the
// reply's own signals lets Qt report the reply's end twice.
void abortSoon(const QPointer<QNetworkReply> &reply)
{
    QMetaObject::invokeMethod(
        reply.data(),
        [reply] {
            if (reply && !reply->isFinished())
                reply->abort();
        },
        Qt::QueuedConnection);
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// One GET of `url`, connected to the checked address, the name kept for the
// Host header and the certificate check. Redirects are not followed here.
QCoro::Task<Hop> request(QUrl url, QHostAddress address, Async::CancelToken token)
{
    QUrl wire = url;
    wire.setHost(address.toString());
    QNetworkRequest outgoing(wire);
    const QString host = url.host(QUrl::FullyEncoded);
    QByteArray hostHeader = host.toLatin1();
    if (url.port() != -1)
        hostHeader += ':' + QByteArray::number(url.port());
    outgoing.setRawHeader("Host", hostHeader);
    outgoing.setRawHeader("Accept", "text/html");
    // Uncompressed, so the byte cap bounds what travels and nothing is inflated.
    outgoing.setRawHeader("Accept-Encoding", "identity");
    outgoing.setRawHeader("User-Agent", HTTP::Session::userAgent().toUtf8());
    outgoing.setPeerVerifyName(host);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 would name the connected address as the authority.
    outgoing.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    struct Reading {
        Hop hop;
        bool stopped = false; // we ended the answer early, on purpose
    };
    auto reading = std::make_shared<Reading>();

    QNetworkAccessManager *manager = HTTP::session().manager();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(manager->get(outgoing),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    // Qt buffers no more than this ahead of what is read.
    reply->setReadBufferSize(64 * 1024);
    QPointer<QNetworkReply> guard = reply.get();

    const auto readSome = [reading, guard] {
        if (!guard || reading->stopped)
            return;
        const qsizetype room = CompanySites::maxPageBytes - reading->hop.body.size();
        if (room > 0)
            reading->hop.body += guard->read(room);
        if (reading->hop.body.size() >= CompanySites::maxPageBytes) {
            // The rest of the page is never read.
            reading->stopped = true;
            abortSoon(guard);
        }
    };
    const auto headers = [reading, guard] {
        if (!guard || reading->stopped)
            return;
        const QVariant status = guard->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        reading->hop.status = status.toInt();
        if (guard->hasRawHeader("Content-Type"))
            reading->hop.contentType = guard->rawHeader("Content-Type");
        if (guard->hasRawHeader("Location"))
            reading->hop.location = guard->rawHeader("Location");
        const int code = reading->hop.status;
        const bool html = !reading->hop.contentType || reading->hop.contentType->contains("html");
        // A redirect's body, an error page and a non-HTML answer are never read.
        if ((isRedirect(code) && reading->hop.location) || code < 200 || code > 399 || !html) {
            reading->stopped = true;
            abortSoon(guard);
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), headers);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), readSome);

    QElapsedTimer elapsed;
    elapsed.start();
    co_await Async::finished(reply.get(), token);
    if (!reading->stopped) {
        headers();
        readSome();
    }

    const QString label = QStringLiteral("GET ") + host;
    if (reading->hop.status == 0) {
        Log::shared().write(Log::Level::debug, Log::Category::http, QStringLiteral("request.failed"),
                            reply->errorString(), {{QStringLiteral("req"), label}});
        throw URLError(URLError::cannotConnectToHost, reply->errorString());
    }
    Log::shared().write(Log::Level::debug, Log::Category::http,
                        reading->hop.status >= 200 && reading->hop.status <= 299 ? QStringLiteral("response")
                                                                                 : QStringLiteral("response.error"),
                        std::nullopt,
                        {{QStringLiteral("req"), label},
                         {QStringLiteral("status"), reading->hop.status},
                         {QStringLiteral("ms"), elapsed.elapsed()},
                         {QStringLiteral("bytes"), reading->hop.body.size()}});
    co_return reading->hop;
}

// A home page and the redirects it leads to, each hop checked before it is
// requested; the body of the final answer when it is an HTML page.
QCoro::Task<Page> followHops(std::shared_ptr<const CompanySites::Config> config, QUrl url, Async::CancelToken token)
{
    for (int hops = 0; hops <= CompanySites::maxRedirects; ++hops) {
        const std::optional<QHostAddress> address = co_await checkedAddress(config, url, token);
        if (!address)
            co_return std::nullopt;
        const Hop hop = co_await request(url, *address, token);
        if (isRedirect(hop.status) && hop.location) {
            QUrl next = url.resolved(QUrl::fromEncoded(*hop.location));
            next.setFragment(QString());
            if (!next.isValid())
                co_return std::nullopt;
            url = next;
            continue;
        }
        if (hop.status < 200 || hop.status > 399)
            co_return std::nullopt;
        if (hop.contentType && !hop.contentType->contains("html"))
            co_return std::nullopt;
        co_return hop.body;
    }
    co_return std::nullopt;
}

QCoro::Task<void> expire(std::shared_ptr<Async::Clock> clock, Async::CancelToken attempt, Async::CancelToken timer)
{
    co_await clock->sleep(CompanySites::requestTimeout, timer);
    attempt.cancel();
}

// One home page within the time limit; none on any failure.
QCoro::Task<Page> readPage(std::shared_ptr<const CompanySites::Config> config, QUrl url, Async::CancelToken token)
{
    const Async::CancelToken attempt = token.child();
    const Async::CancelToken timer = attempt.child();
    const std::shared_ptr<Async::Clock> clock = config->pages.clock ? config->pages.clock : Async::Clock::system();
    Async::startVoid(expire(clock, attempt, timer));
    Page page;
    try {
        page = co_await followHops(config, url, attempt);
    } catch (...) {
        page.reset();
    }
    timer.cancel();
    co_return page;
}

// Cleans a piece of page text: entities decoded once, blanks folded, at most
// one empty line in a row; none when nothing is left.
std::optional<QString> cleaned(QStringView raw)
{
    QString text = TextUtils::decodeEntities(raw.toString());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00A0}]+"));
    static const QRegularExpression aroundBreak(QStringLiteral(" ?\\n ?"));
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    text.replace(blanks, QStringLiteral(" ")); // runs of blanks are single spaces from here on
    text.replace(aroundBreak, QStringLiteral("\n"));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The page is read by a scanner that passes over every character a bounded
// number of times, so that no page, however built, costs more than linear time.

// The text of the first <title ...>...</title>.
std::optional<QString> titleOf(QStringView html)
{
    const qsizetype open = html.indexOf(u"<title", 0, Qt::CaseInsensitive);
    if (open < 0)
        return std::nullopt;
    const qsizetype textStart = html.indexOf(u'>', open + 6);
    if (textStart < 0)
        return std::nullopt;
    const qsizetype close = html.indexOf(u"</title>", textStart + 1, Qt::CaseInsensitive);
    if (close < 0)
        return std::nullopt;
    return cleaned(html.mid(textStart + 1, close - textStart - 1));
}

bool isTagSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// The attributes of the tag whose name ends at `at`, up to its ">"; `at` is left after the tag.
QHash<QString, QStringView> tagAttributes(QStringView html, qsizetype &at)
{
    QHash<QString, QStringView> attributes;
    const qsizetype size = html.size();
    while (at < size) {
        while (at < size && (isTagSpace(html[at]) || html[at] == u'/'))
            ++at;
        if (at >= size || html[at] == u'>')
            break;
        const qsizetype nameStart = at;
        while (at < size && !isTagSpace(html[at]) && html[at] != u'=' && html[at] != u'>' && html[at] != u'/')
            ++at;
        const QString name = html.mid(nameStart, at - nameStart).toString().toLower();
        while (at < size && isTagSpace(html[at]))
            ++at;
        QStringView value;
        if (at < size && html[at] == u'=') {
            ++at;
            while (at < size && isTagSpace(html[at]))
                ++at;
            if (at < size && (html[at] == u'"' || html[at] == u'\'')) {
                const QChar quote = html[at++];
                qsizetype end = html.indexOf(quote, at);
                if (end < 0)
                    end = size;
                value = html.mid(at, end - at);
                at = end + 1;
            } else {
                const qsizetype valueStart = at;
                while (at < size && !isTagSpace(html[at]) && html[at] != u'>')
                    ++at;
                value = html.mid(valueStart, at - valueStart);
            }
        }
        if (!name.isEmpty() && !attributes.contains(name))
            attributes.insert(name, value);
    }
    if (at < size)
        ++at; // the ">"
    return attributes;
}

// The content of the first meta description, else of the first Open Graph description.
std::optional<QString> descriptionOf(QStringView html)
{
    std::optional<QString> openGraph;
    qsizetype at = 0;
    while ((at = html.indexOf(u"<meta", at, Qt::CaseInsensitive)) >= 0) {
        at += 5;
        const auto attributes = tagAttributes(html, at);
        const auto content = attributes.constFind(QStringLiteral("content"));
        if (content == attributes.constEnd())
            continue;
        const auto name = attributes.constFind(QStringLiteral("name"));
        if (name != attributes.constEnd() && name->compare(u"description", Qt::CaseInsensitive) == 0) {
            if (auto text = cleaned(*content))
                return text;
        }
        const auto property = attributes.constFind(QStringLiteral("property"));
        if (!openGraph && property != attributes.constEnd() && property->compare(u"og:description", Qt::CaseInsensitive) == 0)
            openGraph = cleaned(*content);
    }
    return openGraph;
}

} // namespace

CompanySites::CompanySites() : CompanySites(HomePages()) {}

CompanySites::CompanySites(HomePages pages, TestingAllowance testing)
    : m_config(std::make_shared<const Config>(Config{std::move(pages), std::move(testing.addresses)})),
      m_state(std::make_shared<State>())
{
}

CompanySites &CompanySites::shared()
{
    static CompanySites *instance = new CompanySites();
    return *instance;
}

const QSet<QString> &CompanySites::personalMailDomains()
{
    static const QSet<QString> domains{
        QStringLiteral("gmail.com"),     QStringLiteral("googlemail.com"), QStringLiteral("yahoo.com"),
        QStringLiteral("hotmail.com"),   QStringLiteral("outlook.com"),    QStringLiteral("live.com"),
        QStringLiteral("msn.com"),       QStringLiteral("icloud.com"),     QStringLiteral("me.com"),
        QStringLiteral("mac.com"),       QStringLiteral("aol.com"),        QStringLiteral("protonmail.com"),
        QStringLiteral("proton.me"),     QStringLiteral("naver.com"),      QStringLiteral("daum.net"),
        QStringLiteral("hanmail.net"),   QStringLiteral("kakao.com"),      QStringLiteral("nate.com"),
        QStringLiteral("yahoo.co.jp"),   QStringLiteral("qq.com"),         QStringLiteral("163.com"),
        QStringLiteral("126.com"),
    };
    return domains;
}

std::optional<QString> CompanySites::domainOf(const QString &email)
{
    const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.last().toLower();
}

std::optional<QString> CompanySites::companyDomain(const QString &email, const std::optional<QString> &selfEmail)
{
    const auto domain = domainOf(email);
    if (!domain || !domain->contains(QLatin1Char('.')))
        return std::nullopt;
    if (selfEmail && domainOf(*selfEmail) == domain)
        return std::nullopt;
    if (personalMailDomains().contains(*domain) || domain->endsWith(calendarResourceSuffix))
        return std::nullopt;
    return domain;
}

bool CompanySites::isExternal(const QString &email, const std::optional<QString> &selfEmail)
{
    if (!selfEmail)
        return false;
    const auto own = domainOf(*selfEmail);
    const auto theirs = domainOf(email);
    if (!own || !theirs)
        return false;
    return *own != *theirs;
}

QCoro::Task<std::optional<QString>> CompanySites::about(QString domain, Async::CancelToken waiter)
{
    // Looked up and inserted in one step: two askers never start two lookups.
    Async::Shared<std::optional<QString>> task = m_state->cache.value(domain);
    if (!task.isValid()) {
        const std::shared_ptr<const Config> config = m_config;
        const std::function<QCoro::Task<std::optional<QString>>(Async::CancelToken)> make =
            [config, domain](Async::CancelToken token) { return fetchIn(config, domain, token); };
        task = Async::Shared<std::optional<QString>>::start(make);
        m_state->cache.insert(domain, task);
    }
    return task.wait(std::move(waiter));
}

QCoro::Task<std::optional<QString>> CompanySites::fetch(QString domain, Async::CancelToken token) const
{
    return fetchIn(m_config, std::move(domain), std::move(token));
}

QCoro::Task<std::optional<QString>> CompanySites::fetchIn(std::shared_ptr<const Config> config, QString domain,
                                                           Async::CancelToken token)
{
    const QStringList candidates{domain, QStringLiteral("www.") + domain};
    for (const QString &candidate : candidates) {
        QUrl url;
        url.setScheme(config->pages.scheme);
        url.setHost(candidate, QUrl::StrictMode);
        if (config->pages.port)
            url.setPort(*config->pages.port);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        const Page page = co_await readPage(config, url, token);
        if (!page)
            continue;
        // A hostile page can make the patterns backtrack for seconds: that
        // work runs on a pool thread, never on the main thread.
        const QByteArray bytes = *page;
        QFuture<std::optional<QString>> extraction =
            QtConcurrent::run([bytes] { return extractAbout(QString::fromUtf8(bytes)); });
        std::optional<QString> about = co_await std::move(extraction);
        if (about)
            co_return about;
    }
    co_return std::nullopt;
}

std::optional<QString> CompanySites::extractAbout(const QString &html)
{
    const std::optional<QString> title = titleOf(html);
    const std::optional<QString> description = descriptionOf(html);

    QStringList parts;
    if (title)
        parts.append(*title);
    if (description)
        parts.append(*description);
    if (parts.isEmpty())
        return std::nullopt;
    const QString joined = parts.join(QStringLiteral(" — "));
    if (TextCut::characterCount(joined) <= maxAboutCharacters)
        return joined;
    QString cut = TextCut::prefix(joined, maxAboutCharacters);
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut + QStringLiteral("…");
}
