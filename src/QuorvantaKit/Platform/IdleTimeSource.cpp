/*
 * Gives the interface its virtual destructor, so implementations can be deleted through a base
 * pointer.
 */
#include "Platform/IdleTimeSource.h"

IdleTimeSource::~IdleTimeSource() = default;
