#include "Distribution/Updater.h"

Updater::Updater(QObject *parent) : QObject(parent) {}

Updater &Updater::shared()
{
    static Updater *updater = new Updater;
    return *updater;
}

void Updater::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void Updater::start() {}
void Updater::probe() {}
void Updater::checkForUpdates() {}
void Updater::retryOffline(const QString &) {}
void Updater::finishPending() { m_pendingInstall = {}; }
bool Updater::automaticallyDownloads() const { return false; }
void Updater::setAutomaticallyDownloads(bool) {}
void Updater::updateFound(const QString &version) { setStatus(Status::available(version)); }
void Updater::updateReady(const QString &version, InstallAction install)
{
    m_pendingInstall = std::move(install);
    setStatus(Status::ready(version));
}
void Updater::noUpdateFound() { setStatus(Status::of(Status::Kind::upToDate)); }
