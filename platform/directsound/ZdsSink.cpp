/*
 * Supplies sink defaults: not self-paced, with periods of 441 frames.
 */
#include "ZdsSink.h"

ZdsSink::~ZdsSink() = default;

bool ZdsSink::pacesItself() const { return false; }

size_t ZdsSink::periodFrames() const { return kRate / 100; }
