#pragma once
// Collision of a face set's triangles with the unit box [-0.5, 0.5]^3 of the collision
// manager: the triangles go through the model matrix and are clipped to the box.
#include "KelTriangleMesh.h"

class KelUnitBoxCollider {
public:
    // Mode 0: distance and value get the smallest and largest x of the clipped triangles,
    // normal the unit normal of the triangle reaching the smallest x (the first contact; among
    // triangles reaching it alike, the one facing most along x),
    // turned towards -x. Mode 1: distance and value get the lowest and highest y.
    // False, with nothing written, when no triangle reaches into the box.
    static bool collide(const KelTriangleMesh& mesh, const float* model, int mode, float& distance, float& value,
                        float* normal);
};
