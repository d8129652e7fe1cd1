/*
 * Fixes MFieldOf to VbTime elements, with the template compiled in MFTime.cpp.
 */
#pragma once

#include "MFieldOf.h"

extern template class MFieldOf<VbTime>;

class MFTime final : public MFieldOf<VbTime> {
protected:
  ZpField* constructAt(void* place) const override;
};
