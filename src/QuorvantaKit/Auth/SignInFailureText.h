#pragma once

#include <QString>

#include <exception>

// What the user reads when a Google sign-in ends in a failure. By then the
// browser has said the account is connected: a failure of the code's
// exchange that follows (no network, a server that does not answer or
// refuses) is said as a sign-in that could not finish, with the reason in
// the app's own words rather than the transport's. The sign-in's own errors
// already speak of the sign-in and are shown as they are.
namespace SignInFailureText {

QString of(const std::exception_ptr &error);

} // namespace SignInFailureText
