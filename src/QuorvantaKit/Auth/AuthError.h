#pragma once

#include "Support/Error.h"

#include <exception>

// The errors of the sign-ins and of the token routines, with their
// user-visible texts.
//
// description() is plain text. The code of a denied sign-in comes from the
// browser redirect, that is from outside: whoever shows the text must show it
// as plain text (Qt::PlainText), never as markup.
class AuthError : public ErrorBase<AuthError> {
public:
    enum class Kind {
        notConfigured,
        denied,
        notSignedIn,
        reauthRequired,
        cancelled,
        timedOut,
        stateMismatch,
        missingCode,
        missingRefreshToken,
        calendarAccessNotGranted,
    };

    explicit AuthError(Kind kind, QString payload = {}) : m_kind(kind), m_payload(std::move(payload)) {}

    // The thrower passes an already localised text, shown unchanged.
    static AuthError notConfigured(QString text) { return AuthError(Kind::notConfigured, std::move(text)); }
    // The OAuth error code of the redirect.
    static AuthError denied(QString code) { return AuthError(Kind::denied, std::move(code)); }
    static AuthError notSignedIn() { return AuthError(Kind::notSignedIn); }
    static AuthError reauthRequired() { return AuthError(Kind::reauthRequired); }
    static AuthError cancelled() { return AuthError(Kind::cancelled); }
    static AuthError timedOut() { return AuthError(Kind::timedOut); }
    static AuthError stateMismatch() { return AuthError(Kind::stateMismatch); }
    static AuthError missingCode() { return AuthError(Kind::missingCode); }
    static AuthError missingRefreshToken() { return AuthError(Kind::missingRefreshToken); }
    static AuthError calendarAccessNotGranted() { return AuthError(Kind::calendarAccessNotGranted); }

    QString typeName() const override { return QStringLiteral("QuorvantaKit.AuthError"); }
    qint64 code() const override { return static_cast<qint64>(m_kind); }
    QString description() const override;

    Kind kind() const { return m_kind; }
    // Whether the error is an AuthError of that kind.
    static bool is(const std::exception_ptr &error, Kind kind);
    // The text of notConfigured, or the OAuth error code of denied; empty otherwise.
    const QString &payload() const { return m_payload; }

    bool operator==(const AuthError &other) const { return m_kind == other.m_kind && m_payload == other.m_payload; }

private:
    Kind m_kind;
    QString m_payload;
};
