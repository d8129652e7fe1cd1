/*
 * Fixes MFieldOf to int32_t elements, with the template compiled in MFInt32.cpp.
 */
#pragma once

#include "MFieldOf.h"

extern template class MFieldOf<int32_t>;

class MFInt32 final : public MFieldOf<int32_t> {
protected:
  ZpField* constructAt(void* place) const override;
};
