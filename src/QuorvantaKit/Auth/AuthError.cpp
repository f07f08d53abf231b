/*
 * Turns an error's kind and payload into user-visible text, and tests whether a held exception is
 * an AuthError of a given kind. Only notConfigured and denied use the payload; the other kinds
 * have fixed, translatable sentences.
 */
#include "Auth/AuthError.h"

#include <QCoreApplication>

QString AuthError::description() const
{
    switch (m_kind) {
    case Kind::notConfigured:
        return m_payload;
    case Kind::denied:
        // A refusal by the user gets its own sentence; another code, say invalid_scope, gives
        // "Sign-in failed: invalid_scope" when untranslated.
        if (m_payload == QLatin1String("access_denied"))
            return QCoreApplication::translate("AuthError", "Access was denied in the browser.");
        // The code is outside input: it is appended as it came and stays plain text.
        return QCoreApplication::translate("AuthError", "Sign-in failed: ") + m_payload;
    case Kind::notSignedIn:
        return QCoreApplication::translate("AuthError", "Not signed in to Google.");
    case Kind::reauthRequired:
        return QCoreApplication::translate("AuthError", "Your Google session expired. Please sign in again.");
    case Kind::cancelled:
        return QCoreApplication::translate("AuthError", "Sign-in was cancelled.");
    case Kind::timedOut:
        return QCoreApplication::translate("AuthError", "Sign-in timed out. Please try again.");
    case Kind::stateMismatch:
        return QCoreApplication::translate("AuthError", "Sign-in response didn't match the request. Please try again.");
    case Kind::missingCode:
        return QCoreApplication::translate("AuthError", "The sign-in response had no authorization code.");
    case Kind::missingRefreshToken:
        return QCoreApplication::translate("AuthError", "Google didn't return a refresh token. Remove Quorvanta at "
                                                         "myaccount.google.com/permissions and sign in again.");
    case Kind::calendarAccessNotGranted:
        return QCoreApplication::translate("AuthError", "Quorvanta needs calendar access. Sign in again and tick the Calendar checkbox.");
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return {};
}

bool AuthError::is(const std::exception_ptr &error, Kind kind)
{
    try {
        // The held exception's type can be matched only once it is rethrown; the pointer must not
        // be null, which rethrow_exception doesn't allow.
        std::rethrow_exception(error);
    } catch (const AuthError &authError) {
        return authError.kind() == kind;
    } catch (...) {
    }
    return false;
}
