/*
 * Compiles MFieldOf<VbColor> once and constructs empty colour lists in given memory.
 */
#include "MFColor.h"

template class MFieldOf<VbColor>;

ZpField* MFColor::constructAt(void* place) const { return ::new (place) MFColor; }
