#pragma once

#include "Platform/NetworkPathSource.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// Follows the machine's network path for the life of the process: tells the
// HTTP layer of every change after the first report (so failures just after a
// change count as offline), and runs a handler on the main thread when the
// network comes back after having been seen down.
class NetworkWatcher final {
public:
    struct Transitions {
        std::optional<bool> online; // the last report; absent before the first
        bool baselineSeen = false;
        bool operator==(const Transitions &) const = default;
    };

    // The change sink gets the instant of each change on the continuous clock.
    explicit NetworkWatcher(std::unique_ptr<NetworkPathSource> source = makeSystemNetworkPathSource(),
                            std::function<void(qint64)> networkChanged = {}, std::function<qint64()> now = {});
    ~NetworkWatcher();
    NetworkWatcher(const NetworkWatcher &) = delete;
    NetworkWatcher &operator=(const NetworkWatcher &) = delete;

    // Starts following the path; onRestore runs on the main thread, queued. Call once.
    void start(std::function<void()> onRestore);

    Transitions transitions() const;

private:
    struct State;
    static void report(const std::weak_ptr<State> &weak, bool online);

    std::unique_ptr<NetworkPathSource> m_source;
    std::shared_ptr<State> m_state;
};
