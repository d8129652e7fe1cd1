/*
 * Fixes MFieldOf to VbColor elements, with the template compiled in MFColor.cpp.
 */
#pragma once

#include "MFieldOf.h"

extern template class MFieldOf<VbColor>;

class MFColor final : public MFieldOf<VbColor> {
protected:
  ZpField* constructAt(void* place) const override;
};
