/*
 * Calls the Slack Web API with one user token and turns the answers into the app's own types. The
 * public methods copy the service into a static coroutine, so a call stays valid after the object
 * it started on is gone. send handles failures at the HTTP level and checkEnvelope those that
 * Slack reports in the JSON. A search keeps public matches, resolves the people they mention
 * through a shared name cache and then reduces Slack's markup to plain text.
 */
#include "Services/Slack/SlackService.h"

#include "Models/URLText.h"
#include "Services/Slack/SlackError.h"
#include "Services/Slack/SlackTokenNotifier.h"
#include "Support/HTTPError.h"
#include "Support/Log.h"
#include "Support/TextCut.h"
#include "Support/TextUtils.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <unicode/ucol.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Spaces and tabs: white space that is not a line break.
QString trimmedBlanks(const QString &text)
{
    // Separator_Space takes in the no-break space and other Unicode blanks besides the plain
    // space.
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<QUrl> validURL(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return URLText::read(*text);
}

// Replaces every match of the pattern by the given text, inserted literally.
QString replacedLiterally(const QString &text, const QRegularExpression &pattern, const QString &replacement)
{
    // QString::replace with a pattern expands sequences such as \1 in the replacement, which would
    // alter a display name that contains one. Here the gaps between matches and the replacement
    // are joined by hand.
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += replacement;
        last = match.capturedEnd();
    }
    // The rest after the last match; without a match this is the whole text.
    out += QStringView(text).mid(last);
    return out;
}

// ts as a decimal number of seconds since 1970, kept to whole seconds.
std::optional<QDateTime> dateFromTS(const std::optional<QString> &ts)
{
    if (!ts)
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]*)?$"));
    if (!decimal.match(*ts).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double seconds = ts->toDouble(&ok);
    // Beyond year 9999 is no message time.
    if (!ok || !std::isfinite(seconds) || seconds > 253402300799.0)
        return std::nullopt;
    // "1700000000.123456" gives 1700000000. The range check above also keeps the cast to qint64
    // defined.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Sorts by name as the desktop's file browser does: letter case ignored, runs
// of digits by their value, the current locale's rules; stable. ICU directly,
// since Qt's collator has no numeric mode without its ICU backend.
void sortByName(std::vector<SlackShare::Destination> &list)
{
    // ICU functions return at once when the status they are given already holds a failure, so one
    // variable can pass through all the calls and be tested at the end.
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = QLocale().name().toUtf8();
    std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open(locale.constData(), &status), &ucol_close);
    if (U_SUCCESS(status) && collator) {
        // Numeric collation puts "team2" before "team10"; secondary strength ignores letter case
        // but still tells accents apart.
        ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    }
    if (U_FAILURE(status) || !collator) {
        // Taken when opening the collator or setting an attribute failed. Digits then compare one
        // by one, so "team10" comes before "team2".
        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        return;
    }
    // Names that the collator finds equal, such as "Ops" and "ops", stay in the order they
    // arrived.
    std::stable_sort(list.begin(), list.end(), [&](const SlackShare::Destination &a, const SlackShare::Destination &b) {
        return ucol_strcoll(collator.get(), reinterpret_cast<const UChar *>(a.name.utf16()), static_cast<int32_t>(a.name.size()),
                            reinterpret_cast<const UChar *>(b.name.utf16()), static_cast<int32_t>(b.name.size()))
            == UCOL_LESS;
    });
}

} // namespace

SlackService::SlackService(QString token, QString baseURL) : m_token(std::move(token)), m_baseURL(std::move(baseURL))
{
    // send adds "/api/" itself, so a slash left at the end would be doubled.
    while (m_baseURL.endsWith(QLatin1Char('/')))
        m_baseURL.chop(1);
}

// --- The request routine ---

QCoro::Task<HTTP::Data> SlackService::send(SlackService self, QString method, HTTP::Pairs params,
                                           std::optional<QJsonObject> json, Async::Context context)
{
    const QString address = self.m_baseURL + QStringLiteral("/api/") + method;
    HTTP::Request request;
    request.timeoutSeconds = timeoutSeconds;
    // The body decides the method: with one the request is a POST and params are not used, without
    // one it is a GET with params in the query.
    if (json) {
        request.method = QStringLiteral("POST");
        request.url = QUrl(address);
        request.setHeader("Content-Type", "application/json; charset=utf-8");
        request.body = QJsonDocument(*json).toJson(QJsonDocument::Compact);
    } else {
        request.method = QStringLiteral("GET");
        request.url = HTTP::url(address, params);
    }
    // The token goes into the header for GET and POST alike, so it is not part of the address.
    request.setHeader("Authorization", "Bearer " + self.m_token.toUtf8());

    HTTP::Data answer = co_await HTTP::data(request, false, context);
    const int status = answer.response.status;
    // Tested before the general status check, so that callers get a SlackError with the code
    // "ratelimited", which has its own text for the user, and not an HTTPError.
    if (status == 429) {
        Log::Fields fields{{QStringLiteral("method"), method}, {QStringLiteral("slack.code"), QStringLiteral("ratelimited")}};
        // The waiting time is only logged; nothing here waits or tries again.
        if (const auto retryAfter = answer.response.header("Retry-After"))
            fields.insert(QStringLiteral("retry_after"), QString::fromUtf8(*retryAfter));
        context.log(Log::Level::warning, Log::Category::slack, QStringLiteral("api.error"), std::nullopt, fields);
        throw SlackError::api(QStringLiteral("ratelimited"));
    }
    if (status < 200 || status > 299)
        throw HTTPError::fromBytes(status, answer.body);
    co_return answer;
}

// Slack can answer with status 200 and still refuse the call by "ok" false, which send lets
// through. Such an answer is logged and thrown as a SlackError here.
void SlackService::checkEnvelope(const SlackService &self, const QString &method, bool ok,
                                 const std::optional<QString> &error, const Async::Context &context)
{
    if (ok)
        return;
    const QString code = error.value_or(QStringLiteral("unknown_error"));
    context.log(Log::Level::warning, Log::Category::slack, QStringLiteral("api.error"), std::nullopt,
                Log::Fields{{QStringLiteral("method"), method}, {QStringLiteral("slack.code"), code}});
    // Posted before the throw, so that a dead token is announced even when the caller drops the
    // exception, as profileIn does. The notifier gets a reference made by Log::ref, not the token.
    if (SlackError::deadTokenCodes().contains(code))
        SlackTokenNotifier::shared().post(code, Log::ref(self.m_token));
    throw SlackError::api(code);
}

std::optional<QUrl> SlackService::httpsURL(const std::optional<QString> &text)
{
    auto url = validURL(text);
    // An address with another scheme or without a host is dropped, not repaired, so the caller
    // simply has no picture or link.
    if (!url || url->scheme() != QLatin1String("https") || url->host().isEmpty())
        return std::nullopt;
    return url;
}

// --- Account, channels, people, posting ---

QCoro::Task<SlackService::Owner> SlackService::authTest(Async::Context context) const
{
    return authTestIn(*this, std::move(context));
}

QCoro::Task<SlackService::Owner> SlackService::authTestIn(SlackService self, Async::Context context)
{
    const HTTP::Pairs none;
    const AuthTest answer = co_await get<AuthTest>(self, QStringLiteral("auth.test"), none, context);
    // A missing team name becomes "Slack", a missing user name the empty text.
    co_return Owner{answer.team.value_or(QStringLiteral("Slack")), answer.user.value_or(QString())};
}

QCoro::Task<SlackService::Profile> SlackService::profile(Async::Context context) const
{
    return profileIn(*this, std::move(context));
}

QCoro::Task<SlackService::Profile> SlackService::profileIn(SlackService self, Async::Context context)
{
    std::optional<ProfileResponse> answer;
    try {
        const HTTP::Pairs none;
        answer = co_await get<ProfileResponse>(self, QStringLiteral("users.profile.get"), none, context);
    } catch (...) {
        // The profile only adorns the account; its failure goes no further.
        co_return Profile{};
    }
    // A successful answer without a profile object gives the same empty Profile as a failed call.
    if (!answer->profile)
        co_return Profile{};
    const auto &p = *answer->profile;
    Profile out;
    // The real name comes first here and the display name stands in when it is missing or blank;
    // lookupName prefers them the other way round.
    out.name = TextUtils::trimmedOrNone(p.realName);
    if (!out.name)
        out.name = TextUtils::trimmedOrNone(p.displayName);
    // Presence alone decides: image72 stands in when image192 is absent, not when httpsURL turns
    // it down.
    if (p.image192)
        out.photoURL = httpsURL(p.image192);
    else
        out.photoURL = httpsURL(p.image72);
    co_return out;
}

QCoro::Task<SlackService::Identity> SlackService::identity(Async::Context context) const
{
    return identityIn(*this, std::move(context));
}

QCoro::Task<SlackService::Identity> SlackService::identityIn(SlackService self, Async::Context context)
{
    const HTTP::Pairs none;
    const std::optional<QJsonObject> noBody;
    // The scopes come in a response header and not in the JSON, so this call needs the response
    // besides the decoded answer.
    const auto answer = co_await callWithResponse<AuthTest>(self, QStringLiteral("auth.test"), none, noBody, context);
    std::optional<QString> header;
    if (const auto value = answer.second.header("X-OAuth-Scopes"))
        header = QString::fromUtf8(*value);
    co_return Identity{answer.first.userID.value_or(QString()), scopes(header)};
}

QSet<QString> SlackService::scopes(const std::optional<QString> &header)
{
    QSet<QString> out;
    // "chat:write, users:read" gives two scopes. Empty pieces are dropped, and a missing header
    // gives the empty set, just like a header that names no scope.
    for (const QString &piece : header.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString scope = trimmedBlanks(piece);
        if (!scope.isEmpty())
            out.insert(scope);
    }
    return out;
}

QCoro::Task<std::vector<SlackShare::Destination>> SlackService::channels(Async::Context context) const
{
    return channelsIn(*this, std::move(context));
}

QCoro::Task<std::vector<SlackShare::Destination>> SlackService::channelsIn(SlackService self, Async::Context context)
{
    std::vector<SlackShare::Destination> list;
    QString cursor;
    // Ends at the last page or after maxChannelPages requests; in the second case the channels
    // gathered so far are returned without an error. A request that fails discards them all, since
    // its exception leaves the method.
    for (int page = 0; page < maxChannelPages; ++page) {
        HTTP::Pairs params{{QStringLiteral("types"), QStringLiteral("public_channel,private_channel")},
                           {QStringLiteral("exclude_archived"), QStringLiteral("true")},
                           {QStringLiteral("limit"), QString::number(channelPageSize)}};
        // The first request carries no cursor; each later one carries the cursor of the answer
        // before it.
        if (!cursor.isEmpty())
            params.append({QStringLiteral("cursor"), cursor});
        const ConversationsResponse answer =
            co_await get<ConversationsResponse>(self, QStringLiteral("users.conversations"), params, context);
        for (const auto &channel : answer.channels.value_or(std::vector<ConversationsResponse::Channel>{})) {
            const auto kind = channel.isPrivate.value_or(false) ? SlackShare::Destination::Kind::privateChannel
                                                                : SlackShare::Destination::Kind::channel;
            // A channel without a name is listed under its id, and one without the private flag as
            // an ordinary channel.
            list.push_back(SlackShare::Destination{channel.id, channel.name.value_or(channel.id), kind, std::nullopt});
        }
        // Missing metadata, a missing cursor and an empty cursor all mean that this was the last
        // page.
        cursor = answer.responseMetadata ? answer.responseMetadata->nextCursor.value_or(QString()) : QString();
        if (cursor.isEmpty())
            break;
    }
    sortByName(list);
    co_return list;
}

QCoro::Task<std::optional<SlackShare::Destination>> SlackService::person(QString email, Async::Context context) const
{
    return personIn(*this, std::move(email), std::move(context));
}

QCoro::Task<std::optional<SlackShare::Destination>> SlackService::personIn(SlackService self, QString email,
                                                                           Async::Context context)
{
    std::optional<LookupResponse> answer;
    try {
        const HTTP::Pairs params{{QStringLiteral("email"), email}};
        answer = co_await get<LookupResponse>(self, QStringLiteral("users.lookupByEmail"), params, context);
    } catch (const SlackError &error) {
        // An address that Slack doesn't know is an ordinary outcome: answer stays unset and the
        // result is empty. Other Slack errors, and HTTP errors, which are not caught here, reach
        // the caller.
        if (error.slackCode() != QLatin1String("users_not_found"))
            throw;
    }
    if (!answer || !answer->user)
        co_return std::nullopt;
    const auto &user = *answer->user;
    // Deleted accounts and bots count as not found; a missing flag counts as false.
    if (user.deleted.value_or(false) || user.isBot.value_or(false))
        co_return std::nullopt;
    // Tried in turn: real name, display name, account name and at last the email address itself. A
    // blank name counts as missing.
    std::optional<QString> name;
    if (user.profile)
        name = TextUtils::trimmedOrNone(user.profile->realName);
    if (!name && user.profile)
        name = TextUtils::trimmedOrNone(user.profile->displayName);
    if (!name)
        name = TextUtils::trimmedOrNone(user.name);
    std::optional<QUrl> avatar;
    if (user.profile)
        avatar = httpsURL(user.profile->image48);
    co_return SlackShare::Destination{user.id, name.value_or(email), SlackShare::Destination::Kind::person, avatar};
}

QCoro::Task<QString> SlackService::openDM(QString userIDs, Async::Context context) const
{
    return openDMIn(*this, std::move(userIDs), std::move(context));
}

QCoro::Task<QString> SlackService::openDMIn(SlackService self, QString userIDs, Async::Context context)
{
    const HTTP::Pairs none;
    // Passed on as one text; Slack's "users" member takes several ids separated by commas.
    const std::optional<QJsonObject> body = QJsonObject{{QStringLiteral("users"), userIDs}};
    const auto answer = co_await callWithResponse<OpenResponse>(self, QStringLiteral("conversations.open"), none, body, context);
    // Without a channel there is no id to return, so this is raised as a SlackError that callers
    // handle like one sent by Slack.
    if (!answer.first.channel)
        throw SlackError::api(QStringLiteral("channel_not_found"));
    co_return answer.first.channel->id;
}

QCoro::Task<std::optional<QUrl>> SlackService::post(QString channel, QString text, Async::Context context) const
{
    return postIn(*this, std::move(channel), std::move(text), std::move(context));
}

QCoro::Task<std::optional<QUrl>> SlackService::postIn(SlackService self, QString channel, QString text,
                                                      Async::Context context)
{
    const HTTP::Pairs none;
    // The two unfurl flags keep Slack from adding link and media previews to the message.
    const std::optional<QJsonObject> body = QJsonObject{{QStringLiteral("channel"), channel},
                                                        {QStringLiteral("text"), text},
                                                        {QStringLiteral("unfurl_links"), false},
                                                        {QStringLiteral("unfurl_media"), false}};
    const auto posted = co_await callWithResponse<PostResponse>(self, QStringLiteral("chat.postMessage"), none, body, context);
    // The link request needs both values. An empty result means posted without a link; a failure
    // to post has already thrown above.
    if (!posted.first.channel || !posted.first.ts)
        co_return std::nullopt;
    // The message is posted; its link is a convenience whose failure goes no further.
    std::optional<PermalinkResponse> link;
    try {
        const HTTP::Pairs params{{QStringLiteral("channel"), *posted.first.channel},
                                 {QStringLiteral("message_ts"), *posted.first.ts}};
        link = co_await get<PermalinkResponse>(self, QStringLiteral("chat.getPermalink"), params, context);
    } catch (...) {
        co_return std::nullopt;
    }
    co_return httpsURL(link->permalink);
}

QCoro::Task<void> SlackService::revoke(Async::Context context) const
{
    return revokeIn(*this, std::move(context));
}

QCoro::Task<void> SlackService::revokeIn(SlackService self, Async::Context context)
{
    const HTTP::Pairs none;
    // The answer holds nothing beyond its envelope and is dropped. Nothing is caught here, so a
    // failed request reaches the caller as an exception.
    co_await get<RevokeResponse>(self, QStringLiteral("auth.revoke"), none, context);
}

// --- Message search ---

QCoro::Task<std::vector<SlackMessage>> SlackService::search(QString query, int limit, Async::Context context) const
{
    return searchIn(*this, std::move(query), limit, std::move(context));
}

QCoro::Task<std::vector<SlackMessage>> SlackService::searchIn(SlackService self, QString query, int limit,
                                                              Async::Context context)
{
    // Three times the limit is asked for, because matches that are not public are filtered out
    // afterwards: a limit of 5 requests 15.
    const HTTP::Pairs params{{QStringLiteral("query"), query},
                             {QStringLiteral("count"), QString::number(3 * limit)},
                             {QStringLiteral("sort"), QStringLiteral("timestamp")},
                             {QStringLiteral("sort_dir"), QStringLiteral("desc")}};
    const SearchResponse response = co_await get<SearchResponse>(self, QStringLiteral("search.messages"), params, context);

    QStringList texts;
    // Walks the matches by the same rule as publicMessages, so names are looked up only for
    // messages that can end up in the result. A change to the counting or the filter has to be
    // made in both loops.
    int taken = 0;
    if (response.messages && response.messages->matches) {
        for (const auto &match : *response.messages->matches) {
            if (taken >= limit)
                break;
            if (!isPublic(match))
                continue;
            ++taken;
            if (match.text)
                texts << *match.text;
        }
    }
    const Names names = co_await mentionNames(self, texts, context);
    co_return publicMessages(response, limit, names);
}

bool SlackService::isPublic(const SearchResponse::Match &match)
{
    if (!match.channel)
        return false;
    const auto &c = *match.channel;
    // A match counts as public only when is_channel is present and true and none of the other
    // flags is true, so a channel object without flags is left out.
    return c.isChannel.value_or(false) && !c.isPrivate.value_or(false) && !c.isIM.value_or(false)
        && !c.isMPIM.value_or(false) && !c.isGroup.value_or(false);
}

std::vector<SlackMessage> SlackService::publicMessages(const SearchResponse &response, int limit, const Names &names)
{
    std::vector<SlackMessage> out;
    if (!response.messages || !response.messages->matches)
        return out;
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00A0}]+"));
    static const QRegularExpression lineBreak(QStringLiteral(" *\\n *"));
    static const QRegularExpression emptyLines(QStringLiteral("\\n{3,}"));
    int taken = 0;
    for (const auto &match : *response.messages->matches) {
        if (taken >= limit)
            break;
        if (!isPublic(match))
            continue;
        // Counted before the text is looked at. With a limit of 3 and one blank text among the
        // first three public matches, two messages come back and no fourth match is taken.
        ++taken;
        if (!match.text)
            continue;
        const QString trimmed = match.text->trimmed();
        if (trimmed.isEmpty())
            continue;

        // The order of these steps matters. clean can leave blanks behind, so it goes first;
        // blanks become plain spaces before lineBreak, which matches only those; and lineBreak
        // brings the line breaks together for emptyLines. "a \n\t\n \nb" becomes "a \n \n \nb",
        // then "a\n\n\nb" and finally "a\n\nb".
        QString text = clean(trimmed, names);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(blanks, QStringLiteral(" "));
        text.replace(lineBreak, QStringLiteral("\n"));
        text.replace(emptyLines, QStringLiteral("\n\n"));
        text = text.trimmed();
        // The cut text is trimmed again so that the ellipsis doesn't follow a blank. The ellipsis
        // comes on top of the limit, so the result can be one character longer.
        if (TextCut::characterCount(text) > maxMessageCharacters)
            text = TextCut::prefix(text, maxMessageCharacters).trimmed() + QStringLiteral("…");

        SlackMessage message;
        // The random id of the last case is new on each call, so such a message has no stable
        // identity between searches.
        message.id = match.iid ? *match.iid
                     : match.ts ? *match.ts
                                : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        message.text = text;
        message.user = match.username.value_or(match.user.value_or(QStringLiteral("someone")));
        // The channel is set at this point, because isPublic turns down a match without one.
        message.channel = match.channel->name ? QStringLiteral("#") + *match.channel->name : QStringLiteral("Slack");
        message.date = dateFromTS(match.ts);
        message.permalink = httpsURL(match.permalink);
        out.push_back(std::move(message));
    }
    return out;
}

QString SlackService::clean(const QString &text, const Names &names)
{
    static const QRegularExpression labelledLink(QStringLiteral("<(https?://[^|>]+)\\|([^>]+)>"));
    static const QRegularExpression bareLink(QStringLiteral("<(https?://[^>]+)>"));
    static const QRegularExpression broadcast(QStringLiteral("<!(here|channel|everyone)(\\|[^>]*)?>"));
    static const QRegularExpression userGroup(QStringLiteral("<!subteam\\^[A-Z0-9]+\\|([^>]+)>"));
    static const QRegularExpression labelled(QStringLiteral("<[@#!][^|>]*\\|([^>]+)>"));
    static const QRegularExpression unknownUser(QStringLiteral("<@[UW][A-Z0-9]+>"));
    static const QRegularExpression unlabelled(QStringLiteral("<[#!][^>]*>"));

    QString out = text;
    // Has to run before bareLink, whose pattern also fits a labelled link and would leave
    // "address|label" in the text.
    out.replace(labelledLink, QStringLiteral("\\2 (\\1)"));
    out.replace(bareLink, QStringLiteral("\\1"));
    // Known names go in before the general patterns, so a resolved name wins over the label Slack
    // sent: with "Ann Lee" for U1, both "<@U1>" and "<@U1|ann>" become "@Ann Lee".
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        const QString mention = QStringLiteral("@") + it.value();
        out.replace(QStringLiteral("<@") + it.key() + QStringLiteral(">"), mention);
        const QRegularExpression withLabel(QStringLiteral("<@") + QRegularExpression::escape(it.key())
                                           + QStringLiteral("\\|[^>]*>"));
        out = replacedLiterally(out, withLabel, mention);
    }
    // Has to run before the general patterns: labelled would turn "<!here|here>" into "here"
    // without the @, and unlabelled would remove "<!here>" altogether.
    out.replace(broadcast, QStringLiteral("@\\1"));
    out.replace(userGroup, QStringLiteral("\\1"));
    out.replace(labelled, QStringLiteral("\\1"));
    // What is left here are mentions without a label whose name was not resolved.
    out.replace(unknownUser, QStringLiteral("a teammate"));
    // Channel and special tokens still without a label, such as "<#C1>", disappear whole.
    out.replace(unlabelled, QString());
    // Decoded last, because Slack sends a typed "<" as an entity; decoded earlier, typed text
    // could pass for markup and be replaced.
    return TextUtils::decodeEntities(out);
}

QStringList SlackService::mentionIDs(const QString &text)
{
    // Gives the ids in text order, duplicates included; mentionNames removes those.
    static const QRegularExpression mention(QStringLiteral("<@([UW][A-Z0-9]+)(?:\\|[^>]*)?>"));
    QStringList ids;
    if (!mention.isValid())
        return ids;
    auto it = mention.globalMatch(text);
    while (it.hasNext())
        ids << it.next().captured(1);
    return ids;
}

void SlackService::clearNameCache()
{
    NameCache::shared()->clear();
}

QCoro::Task<SlackService::Names> SlackService::mentionNames(SlackService self, QStringList texts, Async::Context context)
{
    QStringList ids;
    // The set only detects duplicates; the list keeps the order of first appearance, which decides
    // who is looked up when resolveNames cuts it at maxLookups.
    QSet<QString> seen;
    for (const QString &text : texts)
        for (const QString &id : mentionIDs(text))
            if (!seen.contains(id)) {
                seen.insert(id);
                ids << id;
            }
    if (ids.isEmpty())
        co_return Names{};
    // The lambda is not a coroutine itself: it hands copies to lookupName, whose frame owns them,
    // so a suspended lookup doesn't refer back to the lambda.
    const Lookup lookup = [self, context](QString id) { return lookupName(self, std::move(id), context); };
    const Names names = co_await resolveNames(ids, NameCache::shared(), lookup);
    co_return names;
}

QCoro::Task<SlackService::NameLookup> SlackService::lookupName(SlackService self, QString id, Async::Context context)
{
    std::optional<ProfileResponse> answer;
    try {
        const HTTP::Pairs params{{QStringLiteral("user"), id}};
        answer = co_await get<ProfileResponse>(self, QStringLiteral("users.profile.get"), params, context);
    } catch (const SlackError &error) {
        // Only user_not_found is a lasting answer that the cache may remember. Other errors count
        // as failed and are not stored, so a later search can ask again.
        co_return error.slackCode() == QLatin1String("user_not_found") ? NameLookup::notFound() : NameLookup::failed();
    } catch (...) {
        co_return NameLookup::failed();
    }
    if (!answer->profile)
        co_return NameLookup::failed();
    // The display name comes first here, then the real name. When both are blank the lookup counts
    // as failed, not as an unknown user.
    if (const auto name = TextUtils::trimmedOrNone(answer->profile->displayName))
        co_return NameLookup::found(*name);
    if (const auto name = TextUtils::trimmedOrNone(answer->profile->realName))
        co_return NameLookup::found(*name);
    co_return NameLookup::failed();
}

QCoro::Task<SlackService::Names> SlackService::resolveNames(QStringList ids, std::shared_ptr<NameCache> cache,
                                                            Lookup lookup)
{
    const NameCache::Entries cached = cache->get(ids);
    std::vector<QString> pending;
    // Ids remembered as missing are skipped like those with a name, so an unknown user is not
    // requested again.
    for (const QString &id : ids)
        if (!cached.names.contains(id) && !cached.missing.contains(id))
            pending.push_back(id);
    if (pending.empty())
        co_return cached.names;
    // Ids past the limit are neither looked up nor remembered, so a later search can take them up.
    // In this one, their mentions without a label read "a teammate".
    if (pending.size() > static_cast<size_t>(maxLookups))
        pending.resize(maxLookups);

    // Has to be read before the suspension below; read afterwards, it could not reveal a change
    // made meanwhile.
    const quint64 generation = cache->generation();
    const std::function<QCoro::Task<NameLookup>(const QString &, size_t)> make = [lookup](const QString &id, size_t) {
        return lookup(id);
    };
    // The loop below pairs outcomes[i] with pending[i], so it depends on results in the order of
    // the ids, not of completion.
    const auto outcomes = co_await Async::forEachParallel(pending, make);

    Names found;
    QSet<QString> notFound;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].ok())
            continue; // a lookup that threw counts as failed
        const NameLookup &outcome = *outcomes[i].value;
        if (outcome.kind == NameLookup::Kind::name)
            found.insert(pending[i], outcome.name);
        else if (outcome.kind == NameLookup::Kind::notFound)
            notFound.insert(pending[i]);
    }
    // The account may have changed while the lookups ran: what they found
    // belongs to the old one and is not remembered.
    if (cache->generation() == generation)
        cache->put(found, notFound);

    // The names found are returned even when the cache refused them, since they were looked up
    // with the same token as this search. Failed and unknown ids have no entry.
    Names result = cached.names;
    for (auto it = found.constBegin(); it != found.constEnd(); ++it)
        result.insert(it.key(), it.value());
    co_return result;
}
