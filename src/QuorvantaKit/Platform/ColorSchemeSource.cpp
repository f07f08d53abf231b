/*
 * Hands out the portal-based colour scheme source behind its interface, owned by the caller.
 */
#include "Platform/ColorSchemeSource.h"

#include "Platform/PortalColorSchemeSource.h"

ColorSchemeSource::~ColorSchemeSource() = default;

std::unique_ptr<ColorSchemeSource> makeSystemColorSchemeSource()
{
    return std::make_unique<PortalColorSchemeSource>();
}
