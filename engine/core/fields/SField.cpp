/*
 * Compiles the field template once for these ten types; the header's extern declarations rely on
 * it.
 */
#include "SField.h"

template class SField<bool>;
template class SField<VbColor>;
template class SField<float>;
template class SField<VbImage>;
template class SField<int32_t>;
template class SField<ZptRotation>;
template class SField<VbString>;
template class SField<VbTime>;
template class SField<ZptVec2f>;
template class SField<ZptVec3f>;
