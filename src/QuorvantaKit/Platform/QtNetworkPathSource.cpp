#include "Platform/QtNetworkPathSource.h"

#include <QNetworkInformation>

namespace {

bool isOnline(QNetworkInformation::Reachability reachability)
{
    // Unknown: the backend cannot tell; do not claim the network is gone.
    return reachability == QNetworkInformation::Reachability::Online ||
           reachability == QNetworkInformation::Reachability::Unknown;
}

} // namespace

QtNetworkPathSource::QtNetworkPathSource() : m_context(std::make_unique<QObject>()) {}

QtNetworkPathSource::~QtNetworkPathSource() = default;

void QtNetworkPathSource::start(Report report)
{
    QNetworkInformation *info = QNetworkInformation::instance();
    // NetworkManager's backend asks it over D-Bus, on the connection thread
    // Qt already runs; the GLib backend, taken only where NetworkManager does
    // not run, starts GLib's own threads and its settings worker.
    if (!info && QNetworkInformation::loadBackendByName(u"networkmanager"))
        info = QNetworkInformation::instance();
    if (!info && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    if (!info) {
        report(true);
        return;
    }
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, m_context.get(),
                     [report](QNetworkInformation::Reachability reachability) { report(isOnline(reachability)); });
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, m_context.get(), [report, info] {
        report(isOnline(info->reachability()));
    });
    report(isOnline(info->reachability()));
}
