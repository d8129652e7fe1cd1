/*
 * Gives the clock interface its out-of-line virtual destructor.
 */
#include "ZmClock.h"

ZmClock::~ZmClock() = default;
