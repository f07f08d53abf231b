#pragma once

#include "testkit/FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace QuorvantaTest {

// A loopback stand-in for the Google Calendar v3, Gmail v1 and People v1
// directory APIs, answering in their JSON shapes: calendar list, event pages
// (timeMin/timeMax window, maxResults, pageToken), recurring instances,
// message lists by query, messages in "full" and "metadata" format, directory
// pages. Faults are scripted per path prefix (any status, Google's error
// envelope, rate limits) and bearer tokens can be checked.
//
// Every request is recorded by the underlying FakeHttpServer (http()).
class FakeGoogleServer {
public:
    FakeGoogleServer();
    ~FakeGoogleServer();
    FakeGoogleServer(const FakeGoogleServer &) = delete;
    FakeGoogleServer &operator=(const FakeGoogleServer &) = delete;

    FakeHttpServer &http() { return m_http; }
    QString baseUrl() const { return m_http.baseUrl(); }
    // The base addresses the clients are given.
    QString calendarBase() const { return baseUrl() + QStringLiteral("/calendar/v3"); }
    QString gmailBase() const { return baseUrl() + QStringLiteral("/gmail/v1/users/me"); }
    QString peopleBase() const { return baseUrl(); }

    // --- Calendar ---
    void setCalendarList(QJsonArray items);
    // Events of one calendar id ("primary" for the user's own), in start order.
    void setEvents(const QString &calendarID, QJsonArray items);
    // tests/fixtures/calendars: calendarList.json and events/*.json ({"calendarId", "items"}).
    void loadCalendarFixtures();

    // --- Gmail ---
    void addMessage(const QJsonObject &message);
    // The ids a message list answers for a query; estimate absent: the number of ids.
    void setMessageList(const QString &query, QStringList ids, std::optional<qint64> estimate = std::nullopt,
                        bool omitEstimate = false);
    // The search that answers the message lists of queries without a list of
    // their own (setMessageList): the ids of the mailbox's messages it finds
    // for a query, newest first. None (the default): such queries find nothing.
    void setMessageSearch(std::function<QStringList(const QString &query)> search);
    // tests/fixtures/gmail/messages/*.json
    void loadGmailFixtures();

    // --- People ---
    void setDirectory(QJsonArray people);
    // tests/fixtures/people/directory.json
    void loadPeopleFixture();

    // --- Faults and tokens ---
    // The next `count` requests whose path starts with the prefix get this answer
    // instead, after `passing` matching requests were answered as usual.
    void failNext(const QString &pathPrefix, int count, FakeHttpServer::Response response, int passing = 0);
    void failNext(const QString &pathPrefix, int count, int status, const QString &message = {},
                  const QString &reason = {});
    void rateLimitNext(const QString &pathPrefix, int count, const QString &reason = QStringLiteral("rateLimitExceeded"));
    // The next `count` requests whose path starts with the prefix wait (on the
    // server's thread) until release(), then are answered as usual. A held
    // request gives up waiting after 30 seconds.
    void holdNext(const QString &pathPrefix, int count = 1);
    // Lets every held request go on, and drops the holds not used yet.
    void release();
    // How many requests are waiting now.
    int heldCount() const;

    // Only these bearer tokens are accepted; others get 401. Empty (the default): any.
    void setAcceptedTokens(QStringList tokens);

    // Google's JSON error envelope.
    static QByteArray errorEnvelope(int status, const QString &message, const QString &reason = {});

    int count(const QString &pathPrefix) const;
    QList<FakeHttpServer::Request> requests(const QString &pathPrefix) const;

private:
    struct State;
    FakeHttpServer::Response handle(const FakeHttpServer::Request &request);
    FakeHttpServer::Response calendar(const FakeHttpServer::Request &request, const QString &path);
    FakeHttpServer::Response gmail(const FakeHttpServer::Request &request, const QString &path);
    FakeHttpServer::Response people(const FakeHttpServer::Request &request);

    std::unique_ptr<State> d;
    FakeHttpServer m_http;
};

} // namespace QuorvantaTest
