/*
 * Forwards the calls of the launch, the menu and the model to one updater, held by reference, so
 * it must outlive this object.
 */
#include "App/UpdaterConnection.h"

#include "Distribution/Updater.h"

UpdaterConnection::UpdaterConnection(Updater &updater, std::function<void()> showCheckWindow)
    : m_updater(updater), m_showCheckWindow(std::move(showCheckWindow))
{
}

void UpdaterConnection::setRestartBlocker(Blocker blocker)
{
    m_updater.setRestartBlocker(std::move(blocker));
}

void UpdaterConnection::start()
{
    m_updater.start();
}

bool UpdaterConnection::checkForUpdates()
{
    m_updater.checkForUpdates();
    // Reached even when the result is false; an empty function is skipped, as calling it would
    // throw.
    if (m_showCheckWindow)
        m_showCheckWindow();
    return m_updater.hasController();
}

void UpdaterConnection::retryOffline(const QString &trigger)
{
    m_updater.retryOffline(trigger);
}
