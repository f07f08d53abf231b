#pragma once

// The read-only client of the signed-in user's mailbox (Gmail API v1): mail
// search into cleaned excerpts, message metadata, the mail history with a
// person and the tail of a person's latest mail (where the signature sits).
// A small value made by each caller; the two caches behind history() and
// latestBody() are shared by all values for the life of the process.

#include "Services/Google/EmailSnippet.h"
#include "Services/Google/GmailHistory.h"
#include "Services/Google/GmailListing.h"
#include "Services/Google/GmailMessage.h"
#include "Services/Google/GmailMetadata.h"
#include "Services/Google/GoogleAPI.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class GmailService {
public:
    // The records live in files of their own; the names stay for the callers.
    using MessageList = GmailListing;
    using MessageMeta = GmailMetadata;
    using History = GmailHistory;

    // The signed-in account's e-mail as stored with the credential; absent when signed out.
    using AccountSource = std::function<std::optional<QString>()>;

    // `base` is the mailbox address ending in "/gmail/v1/users/me", without a trailing "/".
    GmailService(QString base, GoogleAPI::Client api, AccountSource account);

    // The client of the signed-in account's mailbox at Google's address.
    static GmailService forSignedInUser();

    // Excerpts of the messages the queries find: lists read in parallel, ids
    // taken in query order without duplicates, cut to `limit`, messages read
    // in parallel and returned in that order. A failed query is logged and
    // skipped; the call fails only when every query failed.
    QCoro::Task<std::vector<EmailSnippet>> search(QStringList queries, int perQuery, int limit,
                                                  Async::Context context = {}) const;
    // The metadata of the listed messages, in list order; unreadable ones left out.
    QCoro::Task<std::vector<MessageMeta>> recent(QString query, int max, Async::Context context = {}) const;
    // Mail from, to or copied to a person, newer than `days`, optionally on a topic; cached for 300 seconds.
    QCoro::Task<History> history(QString email, std::optional<QString> topic, int days, int max,
                                 Async::Context context = {}) const;
    // The last 700 characters of the cleaned body of the person's newest mail; never fails; cached for 300 seconds.
    QCoro::Task<std::optional<QString>> latestBody(QString email, int days, Async::Context context = {}) const;

    // Empties the history cache, then the body cache, cancelling their running loads.
    static void clearCaches();

    // The signed-in user's mailbox at the Gmail API's public address.
    static inline const QString defaultBase = QStringLiteral("https://gmail.googleapis.com/gmail/v1/users/me");

    // The excerpt of one full message, and the metadata of one message. Only
    // the start of a huge body is decoded and cleaned.
    static EmailSnippet snippet(const GmailMessage &message);
    // The last signatureLength characters of one full message's cleaned body
    // (read from its start, like the excerpt); nothing without a body or when
    // cleaning leaves nothing.
    static std::optional<QString> bodyTail(const GmailMessage &message);
    static MessageMeta meta(const GmailMessage &message);
    // CRLF to LF, blanks collapsed, blanks around line feeds removed, at most one empty line in a row, trimmed.
    static QString normalise(const QString &text);

    static constexpr int bodyLimit = 1200;
    static constexpr int signatureLength = 700;

private:
    static QCoro::Task<std::vector<EmailSnippet>> searchIn(GmailService self, QStringList queries, int perQuery, int limit,
                                                           Async::Context context);
    static QCoro::Task<std::vector<MessageMeta>> recentIn(GmailService self, QString query, int max, Async::Context context);
    static QCoro::Task<History> historyIn(GmailService self, QString email, std::optional<QString> topic, int days, int max,
                                          Async::Context context);
    static QCoro::Task<std::optional<QString>> latestBodyIn(GmailService self, QString email, int days,
                                                            Async::Context context);
    static QCoro::Task<History> fetchHistory(GmailService self, QString email, std::optional<QString> topic, int days,
                                             int max, Async::Context context);
    static QCoro::Task<std::optional<QString>> fetchLatestBody(GmailService self, QString email, int days,
                                                               Async::Context context);
    static QCoro::Task<MessageList> list(GmailService self, QString query, int max, Async::Context context);
    static QCoro::Task<EmailSnippet> fetch(GmailService self, QString id, Async::Context context);
    static QCoro::Task<MessageMeta> readMeta(GmailService self, QString id, Async::Context context);
    static QCoro::Task<std::vector<MessageMeta>> metas(GmailService self, QStringList ids, Async::Context context);

    QString m_base;
    GoogleAPI::Client m_api;
    AccountSource m_account;
};
