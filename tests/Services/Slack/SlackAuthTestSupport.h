#pragma once

// Shared pieces of the Slack sign-in tests: a browser that goes through the
// fake relay (or straight to the listener with a callback of the test's
// choosing), and a fixture that wires SlackAuth to the relay, a fake clock
// and an in-memory keyring in which nothing may appear.

#include "Auth/AuthError.h"
#include "Services/Slack/SlackAuth.h"
#include "Auth/RawHttpClient.h"
#include "Support/HTTP.h"
#include "Support/Keychain.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeSlackRelay.h"
#include "testkit/MemorySecretStore.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <vector>

namespace QuorvantaTest {

// One GET over a fresh connection that the server closes after answering.
inline QByteArray closingGet(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nConnection: close\r\n\r\n";
}

// The Location header of a raw HTTP answer.
inline QUrl locationOf(const QByteArray &response)
{
    for (const QByteArray &line : response.split('\n')) {
        if (line.toLower().startsWith("location:"))
            return QUrl::fromEncoded(line.mid(9).trimmed());
    }
    return {};
}

// Plays the user's browser. By default it opens the relay's authorize page
// and follows its redirect to the listener, from a thread of its own. With
// `callback` set it sends that query (built from the state it was given)
// straight to the listener instead; with `manual` it only records the page.
class RelayBrowser final : public BrowserOpener {
public:
    // Runs inside open(), before anything is sent.
    std::function<void()> onOpen;
    // The query of the callback to send for the state; absent sends nothing.
    std::function<std::optional<QByteArray>(const QString &state)> callback;
    bool manual = false;

    bool open(const QUrl &url) override
    {
        opened.append(url);
        if (onOpen)
            onOpen();
        if (manual)
            return true;
        if (callback) {
            const auto query = callback(QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
            if (query)
                exchanges.push_back(sendCallback(url, *query));
            return true;
        }
        const quint16 relayPort = static_cast<quint16>(url.port());
        const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        exchanges.push_back(std::async(std::launch::async, [relayPort, target] {
            const RawExchange page = rawExchange(relayPort, {closingGet(target)}, std::chrono::milliseconds(0), std::chrono::seconds(5));
            const QUrl next = locationOf(page.response);
            if (!next.isValid() || next.port() <= 0)
                return page;
            return rawExchange(static_cast<quint16>(next.port()), {closingGet(next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority))},
                               std::chrono::milliseconds(0), std::chrono::seconds(5));
        }));
        return true;
    }

    // Sends a callback with the given query to the listener of an authorize address.
    static std::future<RawExchange> sendCallback(const QUrl &authorize, const QByteArray &query)
    {
        return startExchange(portOf(authorize), {closingGet("/slack/callback?" + query)});
    }
    static quint16 portOf(const QUrl &authorize)
    {
        return static_cast<quint16>(QUrlQuery(authorize).queryItemValue(QStringLiteral("port")).toUInt());
    }

    QList<QUrl> opened;
    std::vector<std::future<RawExchange>> exchanges;
};

// True when a connection to the port on 127.0.0.1 is refused.
inline bool refused(quint16 port)
{
    auto attempt = startExchange(port, {}, std::chrono::milliseconds(0), std::chrono::milliseconds(500));
    return !finishExchange(attempt).connected;
}

class SlackAuthFixture : public ::testing::Test {
protected:
    void SetUp() override {}
    void TearDown() override
    {
        auth.reset();
        drainEvents();
        // Nothing of a sign-in is ever stored.
        EXPECT_TRUE(keyring->items.isEmpty());
        // Idle keep-alive connections would hold up the fake server's shutdown.
        HTTP::session().manager()->clearConnectionCache();
    }

    SlackAuth &makeAuth()
    {
        SlackAuth::Options options;
        options.browser = browser;
        options.clock = clock;
        options.authURL = [this] { return authURL; };
        auth = std::make_unique<SlackAuth>(options);
        return *auth;
    }

    // The error a sign-in ends with, rethrown as the exception_ptr.
    std::exception_ptr failureOf(QCoro::Task<QString> task)
    {
        try {
            const QString token = await(std::move(task), std::chrono::seconds(30));
            ADD_FAILURE() << "the sign-in gave a token of " << token.size() << " characters";
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    static std::optional<AuthError> authErrorOf(const std::exception_ptr &error)
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const AuthError &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }

    quint16 openedPort() const { return browser->opened.isEmpty() ? 0 : RelayBrowser::portOf(browser->opened.last()); }

    FakeSlackRelay relay;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::shared_ptr<RelayBrowser> browser = std::make_shared<RelayBrowser>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::optional<QUrl> authURL = QUrl(relay.baseUrl());
    std::unique_ptr<SlackAuth> auth;
};

} // namespace QuorvantaTest
