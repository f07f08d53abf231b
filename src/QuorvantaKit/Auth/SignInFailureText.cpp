/*
 * Turns a failure held in an exception pointer into a sentence the user can read. of() rethrows it
 * to learn its type: transport errors go to forTransport(), which groups their codes by cause,
 * while HTTP and decoding errors are worded in of() itself. These texts pass through
 * couldNotFinish(), which puts the same opening before the reason. Any other type falls through to
 * the log's own wording.
 */
#include "Auth/SignInFailureText.h"

#include "Support/DecodingError.h"
#include "Support/HTTPError.h"
#include "Support/Log.h"
#include "Support/URLError.h"

#include <QCoreApplication>

namespace {

// The reason must arrive with its own placeholder filled, because the arg() here replaces only the
// %1 of the outer sentence.
QString couldNotFinish(const QString &why)
{
    return QCoreApplication::translate("SignInFailureText", "Sign-in couldn't finish: %1").arg(why);
}

QString forTransport(int code)
{
    switch (code) {
    case URLError::timedOut:
        return couldNotFinish(
            QCoreApplication::translate("SignInFailureText", "Google didn't answer in time. Please try again."));
    case URLError::secureConnectionFailed:
    case URLError::serverCertificateUntrusted:
        return couldNotFinish(QCoreApplication::translate(
            "SignInFailureText", "Quorvanta couldn't make a secure connection to Google. Please try again."));
    case URLError::badServerResponse:
        return couldNotFinish(
            QCoreApplication::translate("SignInFailureText", "Google's answer could not be read. Please try again."));
    default:
        return couldNotFinish(QCoreApplication::translate(
            "SignInFailureText", "Quorvanta couldn't reach Google. Check your internet connection, then try again."));
    }
}

} // namespace

QString SignInFailureText::of(const std::exception_ptr &error)
{
    // A null pointer gives an empty string; rethrowing it would be undefined.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const URLError &e) {
        return forTransport(e.urlCode());
    } catch (const HTTPError &e) {
        // A 503 is told as trouble on the server's side, a 401, like other statuses below 500, as
        // a refusal.
        if (e.status() >= 500)
            return couldNotFinish(QCoreApplication::translate(
                "SignInFailureText", "Google had a problem (HTTP %1). Please try again in a few minutes.").arg(e.status()));
        return couldNotFinish(QCoreApplication::translate(
            "SignInFailureText", "Google refused it (HTTP %1). With a Google client of your own, check its client ID and secret.")
                                  .arg(e.status()));
    } catch (const DecodingError &) {
        return couldNotFinish(
            QCoreApplication::translate("SignInFailureText", "Google's answer could not be read. Please try again."));
    } catch (...) {
    }
    return Log::message(error);
}
