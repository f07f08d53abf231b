#pragma once

// The Slack Web API client: a small value holding the user's token, made by
// each caller for one use. Every call goes through one request routine that
// adds the token, tells Slack's failures apart, logs them and announces a
// dead token (SlackTokenNotifier). Requests go through the one HTTP layer and
// run on the main thread, like every request of the app.

#include "Support/ServiceEndpoints.h"
#include "Services/Slack/AuthTest.h"
#include "Services/Slack/ConversationsResponse.h"
#include "Services/Slack/LookupResponse.h"
#include "Services/Slack/NameCache.h"
#include "Services/Slack/NameLookup.h"
#include "Services/Slack/OpenResponse.h"
#include "Services/Slack/PermalinkResponse.h"
#include "Services/Slack/PostResponse.h"
#include "Services/Slack/ProfileResponse.h"
#include "Services/Slack/RevokeResponse.h"
#include "Services/Slack/SearchResponse.h"
#include "Services/Slack/SlackMessage.h"
#include "Services/Slack/SlackShareDestination.h"
#include "Support/Async.h"
#include "Support/HTTP.h"
#include "Support/JSONReader.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class SlackService {
public:
    using AuthTest = Slack::AuthTest;
    using ProfileResponse = Slack::ProfileResponse;
    using RevokeResponse = Slack::RevokeResponse;
    using ConversationsResponse = Slack::ConversationsResponse;
    using LookupResponse = Slack::LookupResponse;
    using OpenResponse = Slack::OpenResponse;
    using PostResponse = Slack::PostResponse;
    using PermalinkResponse = Slack::PermalinkResponse;
    using SearchResponse = Slack::SearchResponse;
    using NameCache = Slack::NameCache;
    using NameLookup = Slack::NameLookup;
    using Names = QHash<QString, QString>;
    // Looks up the name of one user id; may run for several ids at once.
    using Lookup = std::function<QCoro::Task<NameLookup>(QString)>;

    // Slack's public Web API.
    static QString defaultBaseURL()
    {
        return ServiceEndpoints::resolve(ServiceEndpoints::Service::slack, QStringLiteral("https://slack.com"));
    }
    static constexpr int timeoutSeconds = 60;
    // Pages of users.conversations asked for at most, and their size.
    static constexpr int maxChannelPages = 5;
    static constexpr int channelPageSize = 200;
    // Name lookups one search starts at most.
    static constexpr int maxLookups = 15;
    // Characters a found message keeps before "…".
    static constexpr int maxMessageCharacters = 500;

    explicit SlackService(QString token, QString baseURL = defaultBaseURL());

    const QString &token() const { return m_token; }
    const QString &baseURL() const { return m_baseURL; }

    // --- Account, channels, people, posting ---

    struct Owner {
        QString team; // "Slack" when Slack gave none
        QString user;
    };
    struct Profile {
        std::optional<QString> name;
        std::optional<QUrl> photoURL;
    };
    struct Identity {
        QString userID;
        QSet<QString> scopes;
    };

    // The workspace and user name of the token's owner.
    QCoro::Task<Owner> authTest(Async::Context context = {}) const;
    // The owner's name and photo; never throws (both absent on any failure).
    QCoro::Task<Profile> profile(Async::Context context = {}) const;
    // The owner's user id and the scopes granted to the token.
    QCoro::Task<Identity> identity(Async::Context context = {}) const;
    // The scopes of an "X-OAuth-Scopes" header: comma-separated, blanks trimmed, empty pieces dropped.
    static QSet<QString> scopes(const std::optional<QString> &header);
    // The user's channels (at most five pages), sorted by name as a file browser sorts.
    QCoro::Task<std::vector<SlackShare::Destination>> channels(Async::Context context = {}) const;
    // The colleague with that address; none when Slack knows no such user, or it is a bot or deleted.
    QCoro::Task<std::optional<SlackShare::Destination>> person(QString email, Async::Context context = {}) const;
    // The direct-message channel with one user, or several joined by ",".
    QCoro::Task<QString> openDM(QString userIDs, Async::Context context = {}) const;
    // Posts the text without unfurling; gives the message's link when Slack gives an https one.
    QCoro::Task<std::optional<QUrl>> post(QString channel, QString text, Async::Context context = {}) const;
    // Asks Slack to revoke the token.
    QCoro::Task<void> revoke(Async::Context context = {}) const;

    // --- Message search ---

    // At most `limit` messages from public channels, newest first, with their
    // mentions resolved to names and Slack markup turned into plain text.
    QCoro::Task<std::vector<SlackMessage>> search(QString query, int limit, Async::Context context = {}) const;
    // The first `limit` public matches, each as a message where it has text.
    static std::vector<SlackMessage> publicMessages(const SearchResponse &response, int limit, const Names &names);
    // A match in a public channel (not private, not a direct or group message).
    static bool isPublic(const SearchResponse::Match &match);
    // Slack markup to plain text, with names for the user ids mentioned.
    static QString clean(const QString &text, const Names &names);
    // The user ids mentioned in a text, in order, repeats kept.
    static QStringList mentionIDs(const QString &text);
    // Names for the ids through the cache and the lookup: at most 15 lookups,
    // run at the same time; what they find is remembered, failures are not.
    static QCoro::Task<Names> resolveNames(QStringList ids, std::shared_ptr<NameCache> cache, Lookup lookup);
    // Forgets every name the searches found. Called when the Slack account
    // changes, so one workspace's names never show up in another's messages.
    static void clearNameCache();

    // A link as text, kept only when it is a valid https address.
    static std::optional<QUrl> httpsURL(const std::optional<QString> &text);

    // --- The request routine ---

    // One Web API call: GET with the query pairs, or POST of the JSON body
    // (the pairs are then not sent). Gives the decoded answer and the HTTP
    // response. Throws the transport error unchanged, SlackError("ratelimited")
    // for status 429, HTTPError for any other status outside 2xx, the
    // DecodingError of an answer that does not decode, and SlackError with
    // Slack's code for an answer with "ok" false. Only the operations above use it.
    template <typename T>
    static QCoro::Task<std::pair<T, HTTP::Response>> callWithResponse(SlackService self, QString method, HTTP::Pairs params,
                                                                     std::optional<QJsonObject> json,
                                                                     Async::Context context = {})
    {
        HTTP::Data answer = co_await send(self, method, params, json, context);
        T record = T::fromJSON(JSONReader::parse(answer.body));
        checkEnvelope(self, method, record.envelope.ok, record.envelope.error, context);
        co_return std::pair<T, HTTP::Response>(std::move(record), std::move(answer.response));
    }

private:
    // Steps of the routine before decoding: builds and sends the request, and
    // turns 429 and other statuses outside 2xx into errors.
    static QCoro::Task<HTTP::Data> send(SlackService self, QString method, HTTP::Pairs params,
                                        std::optional<QJsonObject> json, Async::Context context);
    // An answer with "ok" false: logs, announces a dead token, throws.
    static void checkEnvelope(const SlackService &self, const QString &method, bool ok,
                              const std::optional<QString> &error, const Async::Context &context);

    template <typename T>
    static QCoro::Task<T> get(SlackService self, QString method, HTTP::Pairs params, Async::Context context)
    {
        std::optional<QJsonObject> none;
        auto answer = co_await callWithResponse<T>(self, method, params, none, context);
        co_return std::move(answer.first);
    }

    static QCoro::Task<Owner> authTestIn(SlackService self, Async::Context context);
    static QCoro::Task<Profile> profileIn(SlackService self, Async::Context context);
    static QCoro::Task<Identity> identityIn(SlackService self, Async::Context context);
    static QCoro::Task<std::vector<SlackShare::Destination>> channelsIn(SlackService self, Async::Context context);
    static QCoro::Task<std::optional<SlackShare::Destination>> personIn(SlackService self, QString email,
                                                                        Async::Context context);
    static QCoro::Task<QString> openDMIn(SlackService self, QString userIDs, Async::Context context);
    static QCoro::Task<std::optional<QUrl>> postIn(SlackService self, QString channel, QString text,
                                                   Async::Context context);
    static QCoro::Task<void> revokeIn(SlackService self, Async::Context context);
    static QCoro::Task<std::vector<SlackMessage>> searchIn(SlackService self, QString query, int limit,
                                                           Async::Context context);
    static QCoro::Task<Names> mentionNames(SlackService self, QStringList texts, Async::Context context);
    static QCoro::Task<NameLookup> lookupName(SlackService self, QString id, Async::Context context);

    QString m_token;
    QString m_baseURL;
};
