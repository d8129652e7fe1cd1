/*
 * Fixes MFieldOf to ZptVec2f elements, with the template compiled in MFVec2f.cpp.
 */
#pragma once

#include "MFieldOf.h"

extern template class MFieldOf<ZptVec2f>;

class MFVec2f final : public MFieldOf<ZptVec2f> {
protected:
  ZpField* constructAt(void* place) const override;
};
