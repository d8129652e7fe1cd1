/*
 * Fixes MFieldOf to ZptVec3f elements, with the template compiled in MFVec3f.cpp.
 */
#pragma once

#include "MFieldOf.h"

extern template class MFieldOf<ZptVec3f>;

class MFVec3f final : public MFieldOf<ZptVec3f> {
protected:
  ZpField* constructAt(void* place) const override;
};
