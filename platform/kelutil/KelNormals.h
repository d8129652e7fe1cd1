#pragma once
#include "KelArray.h"

// x, y, z triples.
class KelNormals : public KelArray {
protected:
    KelNormals() : KelArray(KelObjectType::Normals) {}
};
