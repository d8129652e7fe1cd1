/*
 * Compiles MFieldOf<VbTime> once and constructs empty time lists in given memory.
 */
#include "MFTime.h"

template class MFieldOf<VbTime>;

ZpField* MFTime::constructAt(void* place) const { return ::new (place) MFTime; }
