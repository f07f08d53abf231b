#pragma once

#include <functional>
#include <memory>

// Reports of the machine's network path: whether a usable network is there.
// The first report comes once at start with the state of the moment; every
// later one follows a change of the usable network.
class NetworkPathSource {
public:
    using Report = std::function<void(bool online)>;

    virtual ~NetworkPathSource();
    // Reports arrive on the thread that called start(). Destroying the source ends them.
    virtual void start(Report report) = 0;
};

// The desktop's source (QNetworkInformation).
std::unique_ptr<NetworkPathSource> makeSystemNetworkPathSource();
