#pragma once

// The session with the AI server that every language-model request carries.
// A session is bought with the signed-in user's Google ID token and reused
// until shortly before it expires. One start at a time is shared by every
// caller that waits for a token; a start that ends after a reset or after the
// Google account changed is thrown away, so a token of one account never
// serves another. The session token lives in memory only.
//
// A main-thread service: its state is only touched between suspensions, and
// every operation re-checks the state after it resumes. The account revision
// is process-wide and may be bumped from any thread.

#include "Support/Async.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"
#include "Support/SharedLoad.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ManagedAI {
public:
    // The answer to a session start.
    struct Session {
        QString token;
        double expiresAt = 0; // seconds since 1970-01-01 00:00 UTC

        bool operator==(const Session &) const = default;
        QDateTime expires() const;
        static Session fromJSON(const JSONReader &json);
    };

    // The AI server's usage counters, passed on as it reports them.
    struct Usage {
        qint64 requests = 0;
        qint64 tokens = 0;
        qint64 dailyRequests = 0;
        qint64 dailyTokens = 0;

        bool operator==(const Usage &) const = default;
        static Usage fromJSON(const JSONReader &json);
    };

    // The error of a session that could not be had.
    class ManagedError : public ErrorBase<ManagedError> {
    public:
        enum class Kind { refused = 0, notAvailable = 1 };

        // The server did not grant a session; status is the HTTP status of its answer.
        static ManagedError refused(QString message, qint64 status) { return ManagedError(Kind::refused, std::move(message), status); }
        // No AI server address is configured.
        static ManagedError notAvailable() { return ManagedError(Kind::notAvailable, {}, 0); }

        QString typeName() const override { return QStringLiteral("QuorvantaKit.ManagedAI.ManagedError"); }
        qint64 code() const override { return static_cast<qint64>(m_kind); }
        QString description() const override;

        Kind kind() const { return m_kind; }
        const QString &message() const { return m_message; }
        qint64 status() const { return m_status; }

    private:
        ManagedError(Kind kind, QString message, qint64 status) : m_kind(kind), m_message(std::move(message)), m_status(status) {}

        Kind m_kind;
        QString m_message;
        qint64 m_status;
    };

    // The AI server address; absent when none is configured. Read at every use.
    using AddressSource = std::function<std::optional<QUrl>()>;
    // The Google ID token of the signed-in account.
    using IDTokenSource = std::function<QCoro::Task<QString>(Async::CancelToken)>;
    // One session start, under the shared start's own token.
    using SessionStarter = std::function<QCoro::Task<Session>(Async::Context)>;
    // The current account revision.
    using AccountVersion = std::function<quint64()>;

    // Anything left empty takes the system's own.
    struct Options {
        AddressSource address; // OAuthConfig::aiProxyURL
        IDTokenSource idToken; // GoogleAuth::shared().idToken
        SessionStarter sessionStarter; // startSession with the address and ID token above
        AccountVersion accountVersion; // the process-wide account revision
        std::shared_ptr<Async::Clock> clock; // the real clock

        // The AI server at a fixed address, ID tokens from the given source.
        static Options at(QUrl server, IDTokenSource idToken, std::shared_ptr<Async::Clock> clock = {});
    };

    // A session is handed out only while its expiry is more than this far ahead.
    static constexpr qint64 renewMarginSeconds = 60;
    static constexpr int timeoutSeconds = 60;

    explicit ManagedAI(Options options = {});
    ~ManagedAI();
    ManagedAI(const ManagedAI &) = delete;
    ManagedAI &operator=(const ManagedAI &) = delete;

    // The one session of the process.
    static ManagedAI &shared();

    // Records that the signed-in Google account changed (sign-in, switch,
    // sign-out: absent e-mail). Every instance drops its session and cancels a
    // running start on its own thread's next turn, or at its next bearer()
    // call, whichever comes first. Callable from any thread.
    static void setSignedIn(std::optional<QString> email);
    // The process-wide account revision: how many account changes were recorded.
    static quint64 accountRevision();

    // Drops the session and cancels a running start; its waiters fail.
    void reset();
    // Drops the session only while it still holds `token`, a token the server
    // just refused. A start that is already running began after that token was
    // issued and goes on, so that callers refused at the same time share one new
    // session instead of cancelling each other's starts.
    void refused(const QString &token);

    // The current session token, starting a session when there is none or it expires soon.
    QCoro::Task<QString> bearer(Async::Context context = {});
    // The AI server's usage counters for the session.
    QCoro::Task<Usage> usage(Async::Context context = {});

    // One session request: the ID token exchanged for a session at the AI server.
    static QCoro::Task<Session> startSession(std::optional<QUrl> server, IDTokenSource idToken, Async::Context context);

    // The address of a path below the AI server address ("v1/session").
    static QUrl endpoint(const QUrl &server, const QString &path);
    // The message of a refused request's JSON error envelope ({"error":{"message"}}), when the body holds one.
    static std::optional<QString> envelopeMessage(const QByteArray &body);

    // --- State, for the settings window and tests ---
    // Incremented by every reset.
    quint64 revision() const;
    bool isStarting() const;
    bool hasSession() const;

private:
    struct State;
    static QCoro::Task<QString> bearerIn(std::shared_ptr<State> state, Async::Context context);
    static QCoro::Task<Usage> usageIn(std::shared_ptr<State> state, Async::Context context);
    static void resetState(State &state);
    static void noticeAccount(State &state);

    std::shared_ptr<State> m_state;
};
