/*
 * Compiles MFieldOf<ZptRotation> once and constructs empty rotation lists in given memory.
 */
#include "MFRotation.h"

template class MFieldOf<ZptRotation>;

ZpField* MFRotation::constructAt(void* place) const { return ::new (place) MFRotation; }
