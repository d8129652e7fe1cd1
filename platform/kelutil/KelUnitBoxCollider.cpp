#include "KelUnitBoxCollider.h"

#include <cmath>

#include "ZptMatrix.h"

namespace {

// A triangle clipped by six planes has at most nine corners.
struct Clipped {
    ZptVec3f corner[9];
    int count = 0;
};

// Keeps the part of the polygon where sign * p[axis] <= 0.5.
void clip(Clipped& polygon, int axis, float sign) {
    Clipped out;
    for (int i = 0; i < polygon.count; ++i) {
        const ZptVec3f& a = polygon.corner[i];
        const ZptVec3f& b = polygon.corner[(i + 1) % polygon.count];
        float da = 0.5f - sign * a[axis];
        float db = 0.5f - sign * b[axis];
        if (da >= 0.0f) out.corner[out.count++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) out.corner[out.count++] = a + (b - a) * (da / (da - db));
    }
    polygon = out;
}

}  // namespace

bool KelUnitBoxCollider::collide(const KelTriangleMesh& mesh, const float* model, int mode, float& distance,
                                 float& value, float* normal) {
    if (mode != 0 && mode != 1) return false;
    int axis = mode == 0 ? 0 : 1;
    ZptMatrix m(model);
    bool hit = false;
    float lowest = 0.0f, highest = 0.0f, contactAt = 0.0f;
    ZptVec3f contactNormal;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        Clipped polygon;
        polygon.count = 3;
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            const float* p =
                &mesh.points()[size_t(mesh.coordIndices()[size_t(t) * size_t(mesh.stride) + size_t(k)]) * 3];
            polygon.corner[k] = m.multVecMatrix(ZptVec3f(p));
            for (int j = 0; j < 3; ++j) finite = finite && std::isfinite(polygon.corner[k][j]);
        }
        if (!finite) continue;
        ZptVec3f n = (polygon.corner[1] - polygon.corner[0]).cross(polygon.corner[2] - polygon.corner[0]);
        // A triangle the matrix flattened has no side to touch.
        if (n.normalize() == 0.0f) continue;
        for (int j = 0; j < 3 && polygon.count > 0; ++j) {
            clip(polygon, j, 1.0f);
            if (polygon.count > 0) clip(polygon, j, -1.0f);
        }
        if (polygon.count == 0) continue;
        float lo = polygon.corner[0][axis], hi = lo;
        for (int i = 1; i < polygon.count; ++i) {
            lo = std::fmin(lo, polygon.corner[i][axis]);
            hi = std::fmax(hi, polygon.corner[i][axis]);
        }
        // Where faces reach the same x, as a wall and the edges of the faces meeting it
        // do, the one facing along x is the contact.
        if (!hit || lo < contactAt - 1e-6f ||
            (lo <= contactAt + 1e-6f && std::fabs(n[0]) > std::fabs(contactNormal[0]))) {
            contactAt = lo;
            contactNormal = n;
        }
        lowest = hit ? std::fmin(lowest, lo) : lo;
        highest = hit ? std::fmax(highest, hi) : hi;
        hit = true;
    }
    if (!hit) return false;
    distance = lowest;
    value = highest;
    if (mode == 0) {
        if (contactNormal[0] > 0.0f) contactNormal.negate();
        for (int j = 0; j < 3; ++j) normal[j] = contactNormal[j];
    }
    return true;
}
