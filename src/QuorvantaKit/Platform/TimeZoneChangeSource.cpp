/*
 * Ties the abstract source to the desktop's implementation, so users of the factory needn't know
 * the concrete class.
 */
#include "Platform/TimeZoneChangeSource.h"

#include "Platform/LocaltimeZoneChangeSource.h"

TimeZoneChangeSource::~TimeZoneChangeSource() = default;

std::unique_ptr<TimeZoneChangeSource> makeSystemTimeZoneChangeSource()
{
    return std::make_unique<LocaltimeZoneChangeSource>();
}
