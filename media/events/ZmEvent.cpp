/*
 * Defines the base destructor out of line; derived event destructors run it after their own.
 */
#include "ZmEvent.h"

ZmEvent::~ZmEvent() = default;
