/*
 * Drops the samples unread; successive writes add to one running total.
 */
#include "ZdsNullSink.h"

void ZdsNullSink::write(const int16_t*, size_t count) { frames_ += count; }
