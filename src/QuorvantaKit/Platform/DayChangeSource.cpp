/*
 * Binds the abstract source to its midnight implementation, which callers need not include.
 */
#include "Platform/DayChangeSource.h"

#include "Platform/MidnightDayChangeSource.h"

DayChangeSource::~DayChangeSource() = default;

std::unique_ptr<DayChangeSource> makeSystemDayChangeSource()
{
    return std::make_unique<MidnightDayChangeSource>();
}
