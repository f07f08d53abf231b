#include "Support/NetworkWatcher.h"

#include "Support/HTTP.h"

#include <QCoreApplication>
#include <QMetaObject>

struct NetworkWatcher::State {
    Transitions transitions;
    std::function<void()> onRestore;
    std::function<void(qint64)> networkChanged;
    std::function<qint64()> now;
};

NetworkWatcher::NetworkWatcher(std::unique_ptr<NetworkPathSource> source, std::function<void(qint64)> networkChanged,
                               std::function<qint64()> now)
    : m_source(std::move(source)), m_state(std::make_shared<State>())
{
    m_state->networkChanged = networkChanged ? std::move(networkChanged) : std::function<void(qint64)>(&HTTP::networkChanged);
    m_state->now = now ? std::move(now) : std::function<qint64()>(&HTTP::continuousNow);
}

NetworkWatcher::~NetworkWatcher()
{
    // The source goes first, so no report reaches the state afterwards.
    m_source.reset();
}

void NetworkWatcher::start(std::function<void()> onRestore)
{
    m_state->onRestore = std::move(onRestore);
    std::weak_ptr<State> weak = m_state;
    m_source->start([weak](bool online) { report(weak, online); });
}

NetworkWatcher::Transitions NetworkWatcher::transitions() const { return m_state->transitions; }

void NetworkWatcher::report(const std::weak_ptr<State> &weak, bool online)
{
    const auto state = weak.lock();
    if (!state)
        return;
    // Every report after the first is a change, whatever it says.
    if (state->transitions.baselineSeen)
        state->networkChanged(state->now());
    state->transitions.baselineSeen = true;

    const std::optional<bool> previous = state->transitions.online;
    state->transitions.online = online;
    // The HTTP layer reads the last report to tell a machine offline from a host that does not exist.
    HTTP::networkPathReported(online);
    if (previous == false && online && state->onRestore) {
        auto *app = QCoreApplication::instance();
        if (app)
            QMetaObject::invokeMethod(app, state->onRestore, Qt::QueuedConnection);
    }
}
