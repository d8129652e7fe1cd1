/*
 * Compiles MFieldOf<ZptVec3f> once and constructs empty ZptVec3f lists in given memory.
 */
#include "MFVec3f.h"

template class MFieldOf<ZptVec3f>;

ZpField* MFVec3f::constructAt(void* place) const { return ::new (place) MFVec3f; }
