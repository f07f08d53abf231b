/*
 * Keeps one optional root per service in a mutex-guarded table and moves addresses onto that root,
 * passing them through unchanged when none is set.
 */
#include "Support/ServiceEndpoints.h"

#include <array>
#include <mutex>

namespace {

std::mutex rootsLock;
// Indexed by the enum's value, so a fifth Service needs a larger array.
std::array<std::optional<QUrl>, 4> roots;

std::size_t slot(ServiceEndpoints::Service service) { return static_cast<std::size_t>(service); }

} // namespace

namespace ServiceEndpoints {

void setRoot(Service service, const QUrl &root)
{
    std::lock_guard guard(rootsLock);
    if (root.isValid() && !root.host().isEmpty())
        roots[slot(service)] = root;
    else
        roots[slot(service)].reset();
}

std::optional<QUrl> root(Service service)
{
    std::lock_guard guard(rootsLock);
    return roots[slot(service)];
}

QUrl resolve(Service service, const QUrl &address)
{
    const auto base = root(service);
    if (!base)
        return address;
    QUrl out = address;
    out.setScheme(base->scheme());
    out.setUserInfo(QString());
    out.setHost(base->host());
    out.setPort(base->port());
    QString prefix = base->path();
    // A root path of "/fake/" becomes "/fake", so "/v1/me" gives "/fake/v1/me" without a double
    // slash.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    out.setPath(prefix + address.path());
    return out;
}

QString resolve(Service service, const QString &address)
{
    // Returning here keeps the text exactly as given, with no re-encoding through QUrl.
    if (!root(service))
        return address;
    return resolve(service, QUrl(address)).toString(QUrl::FullyEncoded);
}

} // namespace ServiceEndpoints
