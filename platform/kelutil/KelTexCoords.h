#pragma once
#include "KelArray.h"

// s, t pairs.
class KelTexCoords : public KelArray {
protected:
    KelTexCoords() : KelArray(KelObjectType::TexCoords) {}
};
