/*
 * Gives callers the Qt-backed network source behind the plain interface.
 */
#include "Platform/NetworkPathSource.h"

#include "Platform/QtNetworkPathSource.h"

NetworkPathSource::~NetworkPathSource() = default;

std::unique_ptr<NetworkPathSource> makeSystemNetworkPathSource() { return std::make_unique<QtNetworkPathSource>(); }
