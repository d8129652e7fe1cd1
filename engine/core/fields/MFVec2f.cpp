/*
 * Compiles MFieldOf<ZptVec2f> once and constructs empty ZptVec2f lists in given memory.
 */
#include "MFVec2f.h"

template class MFieldOf<ZptVec2f>;

ZpField* MFVec2f::constructAt(void* place) const { return ::new (place) MFVec2f; }
