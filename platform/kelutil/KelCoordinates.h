#pragma once
#include "KelArray.h"

// x, y, z triples.
class KelCoordinates : public KelArray {
protected:
    KelCoordinates() : KelArray(KelObjectType::Coordinates) {}
};
