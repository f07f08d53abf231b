#pragma once

#include "Support/Async.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Which hosts the app may read on behalf of outside input (an attendee's mail
// domain comes from whoever sent the invitation): only names on the public
// internet, resolved to public addresses. Anything that could reach the
// user's own machine or network (IP literals, single-label names, names under
// private or local suffixes, and names that resolve to loopback, private,
// link-local or otherwise reserved addresses) is refused.
namespace PublicHost {

// The host name lower-cased, in its ASCII (punycode) form, without one
// trailing dot; absent when it is not a usable DNS name.
std::optional<QString> normalizedName(const QString &host);

// True for a normalized name that may be looked up: not an IP literal, at
// least two labels, no private or local suffix.
bool isAllowedName(const QString &host);

// The suffixes of names that never lie on the public internet.
const QStringList &privateSuffixes();

// True for an address on the public internet. IPv4-mapped, IPv4-compatible,
// NAT64 and 6to4 addresses are judged by the IPv4 address they carry.
bool isPublic(const QHostAddress &address);

// The addresses of a name from the system resolver; empty when the name does
// not resolve. A cancellation abandons the lookup with CancellationError.
QCoro::Task<QList<QHostAddress>> resolve(QString name, Async::CancelToken token = {});

} // namespace PublicHost
