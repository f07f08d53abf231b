#pragma once

// What a test of the AI services needs: the fake AI server, a fake clock, a
// Google ID token source that needs no sign-in, an AI session bound to all
// three, and a language-model client that takes its tokens from that session.
//
//     AITestRig rig;
//     rig.server.queueAnswer("A prep note.");
//     const QString text = await(rig.client.complete("system", "user", 1024, 0.3, false));

#include "Services/AI/KavriClient.h"
#include "Services/AI/ManagedAI.h"

#include "testkit/FakeAIServer.h"
#include "testkit/FakeClock.h"

#include <exception>
#include <memory>

namespace QuorvantaTest {

// Hands out "id-<account>-1", "id-<account>-2", ... or fails with failWith.
class IDTokenScript {
public:
    QString account = QStringLiteral("a");
    std::exception_ptr failWith;
    int calls = 0;

    ManagedAI::IDTokenSource source()
    {
        return [this](Async::CancelToken token) { return next(this, std::move(token)); };
    }

private:
    static QCoro::Task<QString> next(IDTokenScript *self, Async::CancelToken token)
    {
        token.throwIfCancelled();
        self->calls += 1;
        if (self->failWith)
            std::rethrow_exception(self->failWith);
        co_return QStringLiteral("id-%1-%2").arg(self->account).arg(self->calls);
    }
};

struct AITestRig {
    static inline const QString model = QStringLiteral("kavri-mini4");

    // options.address, idToken and clock are filled in unless already set.
    explicit AITestRig(ManagedAI::Options options = {})
        : clock(std::make_shared<FakeClock>()), session(fill(std::move(options))),
          client(KavriClient::withSession(server.address(), model, session))
    {
    }

    FakeAIServer server;
    IDTokenScript idTokens;
    std::shared_ptr<FakeClock> clock;
    ManagedAI session;
    KavriClient client;

private:
    ManagedAI::Options fill(ManagedAI::Options options)
    {
        if (!options.address) {
            const QUrl address = server.address();
            options.address = [address] { return std::optional<QUrl>(address); };
        }
        if (!options.idToken)
            options.idToken = idTokens.source();
        if (!options.clock)
            options.clock = clock;
        return options;
    }
};

} // namespace QuorvantaTest
