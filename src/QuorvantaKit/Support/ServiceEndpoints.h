#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The root addresses of the outside services whose addresses are fixed in
// the code (Google's sign-in and APIs, Slack's Web API, the geocoder). The
// shipped executable never sets them, so every client talks to the real
// service; the end-to-end test's own executable points them at loopback fake
// servers before the application starts.
namespace ServiceEndpoints {

enum class Service {
    googleAccounts, // sign-in, tokens, revocation, user info
    googleAPIs, // Calendar, Gmail, People
    slack, // the Slack Web API
    geocoding, // the geocoder
};

// Serves `service` from `root` for the rest of the process. Set once, before
// any client is made; an invalid root clears the entry.
void setRoot(Service service, const QUrl &root);
std::optional<QUrl> root(Service service);

// `address` as this process uses it: with a root set, its scheme, host and
// port are the root's and the root's path goes before its own path; without
// one, `address` as it stands.
QUrl resolve(Service service, const QUrl &address);
QString resolve(Service service, const QString &address);

} // namespace ServiceEndpoints
