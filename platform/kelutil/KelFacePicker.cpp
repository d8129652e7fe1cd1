/*
 * Finds the nearest triangle a ray crosses and blends the texture coordinate and normal there from
 * its corners. intersect brings the face set's mesh up to date, searches it and stores the blend
 * in the picker, where getHitDetails reads it until reset. The distance passed in is also the
 * search limit, so passing one variable through several face sets leaves the nearest hit of them
 * all.
 */
#include "KelFacePicker.h"

#include <cmath>
#include <span>

#include "KelDrawFlag.h"
#include "KelFaceSetBase.h"
#include "KelPackedNormal.h"
#include "ZptVec3f.h"

namespace {

ZptVec3f point(std::span<const float> values, int index) { return ZptVec3f(&values[size_t(index) * 3]); }

// Index of the values of a per-corner binding at corner k of triangle t.
int cornerIndex(const KelTriangleMesh& mesh, std::span<const int> list, int t, int k) {
    // At stride 3 the mesh writes no separate per-corner lists, so the coordinate list serves
    // every lookup.
    const std::span<const int> source = mesh.stride == 3 ? mesh.coordIndices() : list;
    return source[size_t(t) * size_t(mesh.stride) + size_t(k)];
}

}  // namespace

bool KelFacePicker::intersect(KelFaceSet* faceSet, const float* origin, const float* direction, float* distance) {
    auto* base = dynamic_cast<KelFaceSetBase*>(faceSet);
    if (!base || !origin || !direction || !distance) return false;
    // Must come before the mesh is read, because the mesh can point into coordinate and index
    // arrays that have moved since the last build.
    base->update(KelDrawFlag::texCoords | KelDrawFlag::normals);
    const KelTriangleMesh& mesh = base->getMesh();
    ZptVec3f o(origin), d(direction);
    float best = *distance;
    int hitTriangle = -1;
    float hitU = 0.0f, hitV = 0.0f;
    const std::span<const int> triangles = mesh.coordIndices();
    for (int t = 0; t < mesh.triangleCount; ++t) {
        ZptVec3f p0 = point(mesh.points(), triangles[size_t(t) * size_t(mesh.stride)]);
        ZptVec3f p1 = point(mesh.points(), triangles[size_t(t) * size_t(mesh.stride) + 1]);
        ZptVec3f p2 = point(mesh.points(), triangles[size_t(t) * size_t(mesh.stride) + 2]);
        // Moller-Trumbore; the determinant's sign is not tested, so both faces count.
        ZptVec3f e1 = p1 - p0, e2 = p2 - p0;
        ZptVec3f q = d.cross(e2);
        float det = e1.dot(q);
        // A zero determinant means a ray parallel to the triangle or a triangle without area; the
        // negated test also drops NaN.
        if (!(std::fabs(det) > 0.0f)) continue;
        float inv = 1.0f / det;
        ZptVec3f s = o - p0;
        float u = s.dot(q) * inv;
        if (!(u >= 0.0f && u <= 1.0f)) continue;
        ZptVec3f r = s.cross(e1);
        float v = d.dot(r) * inv;
        if (!(v >= 0.0f && u + v <= 1.0f)) continue;
        float along = e2.dot(r) * inv;
        // Measured in lengths of direction, which is not normalised here. On a tie the earlier
        // triangle stays.
        if (!(along >= 0.0f && along < best)) continue;
        best = along;
        hitTriangle = t;
        hitU = u;
        hitV = v;
    }
    // A miss leaves the distance and any earlier hit's details untouched.
    if (hitTriangle < 0) return false;
    *distance = best;
    hasHit_ = true;

    int t = hitTriangle;
    // Weights of p0, p1 and p2, summing to 1: u = 0.25 and v = 0.5 give 0.25, 0.25, 0.5.
    float w[3] = {1.0f - hitU - hitV, hitU, hitV};
    texCoord_[0] = texCoord_[1] = 0.0f;
    if (mesh.drawFlags & KelDrawFlag::texCoords) {
        for (int k = 0; k < 3; ++k) {
            int i = cornerIndex(mesh, mesh.texCoordIndices(), t, k);
            texCoord_[0] += w[k] * mesh.texCoords[size_t(i) * 2];
            texCoord_[1] += w[k] * mesh.texCoords[size_t(i) * 2 + 1];
        }
    }
    // update asked for normals, so every triangle has them, given or generated.
    ZptVec3f n;
    // Packed normals lie three to a triangle whatever the stride, so they need no index list.
    if ((mesh.drawFlags & KelDrawFlag::normalsPerCorner) && !mesh.cornerNormals.empty()) {
        for (int k = 0; k < 3; ++k) {
            float corner[3];
            KelPackedNormal::unpack(mesh.cornerNormals[size_t(t) * 3 + size_t(k)], corner);
            n += w[k] * ZptVec3f(corner);
        }
    } else if (mesh.drawFlags & KelDrawFlag::normalsPerCorner) {
        for (int k = 0; k < 3; ++k) n += w[k] * point(mesh.normals, cornerIndex(mesh, mesh.normalIndices(), t, k));
    } else {
        n = point(mesh.normals, mesh.normalIndices()[size_t(t)]);
    }
    // Opposed corner normals can cancel out and a given normal may be zero, so +z stands in.
    if (n.normalize() == 0.0f) n.setValue(0.0f, 0.0f, 1.0f);
    for (int j = 0; j < 3; ++j) normal_[j] = n[j];
    return true;
}

bool KelFacePicker::getHitDetails(float* texCoord, float* normal) {
    if (!hasHit_) return false;
    if (texCoord) {
        texCoord[0] = texCoord_[0];
        texCoord[1] = texCoord_[1];
    }
    if (normal) {
        for (int j = 0; j < 3; ++j) normal[j] = normal_[j];
    }
    return true;
}
