#pragma once
#include "KelArray.h"

// r, g, b triples.
class KelColors : public KelArray {
protected:
    KelColors() : KelArray(KelObjectType::Colors) {}
};
