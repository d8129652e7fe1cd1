/*
 * Compiles MFieldOf<float> once and constructs empty float lists in given memory.
 */
#include "MFFloat.h"

template class MFieldOf<float>;

ZpField* MFFloat::constructAt(void* place) const { return ::new (place) MFFloat; }
