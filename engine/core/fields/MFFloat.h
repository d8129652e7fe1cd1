/*
 * Fixes MFieldOf to float elements, with the template compiled in MFFloat.cpp.
 */
#pragma once

#include "MFieldOf.h"

extern template class MFieldOf<float>;

class MFFloat final : public MFieldOf<float> {
protected:
  ZpField* constructAt(void* place) const override;
};
