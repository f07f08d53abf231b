#pragma once

#include "Platform/NetworkPathSource.h"

#include <QObject>

#include <memory>

// Network path reports from QNetworkInformation (NetworkManager or GLib's
// network monitor). Only "Online" or an unknown state count as online. A
// change of reachability or of the transport medium (another interface) is a
// report. On a machine without a backend there is one "online" report at
// start and nothing after.
class QtNetworkPathSource final : public NetworkPathSource {
public:
    QtNetworkPathSource();
    ~QtNetworkPathSource() override;

    void start(Report report) override;

private:
    std::unique_ptr<QObject> m_context; // owns the connections
};
