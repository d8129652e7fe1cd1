/*
 * Compiles MFieldOf<int32_t> once and constructs empty integer lists in given memory.
 */
#include "MFInt32.h"

template class MFieldOf<int32_t>;

ZpField* MFInt32::constructAt(void* place) const { return ::new (place) MFInt32; }
