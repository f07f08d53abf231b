/*
 * Makes a new portal-backed source on each call and hands its ownership to the caller.
 */
#include "Platform/ReducedMotionSource.h"

#include "Platform/PortalReducedMotionSource.h"

ReducedMotionSource::~ReducedMotionSource() = default;

std::unique_ptr<ReducedMotionSource> makeSystemReducedMotionSource()
{
    return std::make_unique<PortalReducedMotionSource>();
}
