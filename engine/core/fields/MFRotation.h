/*
 * Fixes MFieldOf to ZptRotation elements, with the template compiled in MFRotation.cpp.
 */
#pragma once

#include "MFieldOf.h"

extern template class MFieldOf<ZptRotation>;

class MFRotation final : public MFieldOf<ZptRotation> {
protected:
  ZpField* constructAt(void* place) const override;
};
