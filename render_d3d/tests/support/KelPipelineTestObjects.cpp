/*
 * Records what a pipeline draws and builds the lights and meshes to feed it. The sink appends draw
 * calls and stipple patterns in arrival order for later inspection, while the builders return
 * independent values.
 */
#include "KelPipelineTestObjects.h"

#include <cmath>

namespace d3dtest {

void RecordingSink::drawPrimitive(int kind, int count, const KelLitVertex* vertices) {
    DrawCall call{kind, count, {}};
    // Copied, so the record outlives the caller's buffer; otherwise the list stays empty beside
    // the real count.
    if (keepVertices) call.vertices.assign(vertices, vertices + count);
    draws.push_back(std::move(call));
}

// Reads 128 bytes, a 32 by 32 bit mask, so the pattern must be at least that long.
void RecordingSink::setStipplePattern(const uint8_t* pattern) { patterns.emplace_back(pattern, pattern + 128); }

namespace {

KelLightTerms white() {
    KelLightTerms t;
    for (int i = 0; i < 3; ++i) {
        t.diffuseTerm[i] = 1.0f;
        t.specularTerm[i] = 1.0f;
    }
    return t;
}

}  // namespace

KelLightTerms directional(float dx, float dy, float dz) {
    KelLightTerms t = white();
    t.radius = 0.0f;
    t.position[0] = dx;
    t.position[1] = dy;
    t.position[2] = dz;
    t.position[3] = 0.0f;
    t.directionToLight[0] = dx;
    t.directionToLight[1] = dy;
    t.directionToLight[2] = dz;
    // Half vector of the light and the viewer at +z.
    float h[3] = {dx, dy, dz + 1.0f};
    float q = h[0] * h[0] + h[1] * h[1] + h[2] * h[2];
    // The direction should be unit length for a true half vector: (0, 0, 1) gives h = (0, 0, 2), q
    // = 4 and (0, 0, 1). Light from (0, 0, -1) cancels the viewer, and the guard avoids dividing
    // by zero.
    for (int i = 0; i < 3; ++i) t.halfVector[i] = q > 0.0f ? h[i] / std::sqrt(q) : 0.0f;
    return t;
}

KelLightTerms point(float x, float y, float z, float radius, float a0, float a1, float a2) {
    KelLightTerms t = white();
    t.radius = radius;
    t.position[0] = x;
    t.position[1] = y;
    t.position[2] = z;
    t.position[3] = 1.0f;
    t.constantAttenuation = a0;
    // 2 gives 0.5; zero gives 1 instead of infinity.
    t.inverseConstantAttenuation = a0 != 0.0f ? 1.0f / a0 : 1.0f;
    t.linearAttenuation = a1;
    t.quadraticAttenuation = a2;
    return t;
}

KelTriangleMesh triangles(const std::vector<float>& coordinates) {
    KelTriangleMesh mesh;
    mesh.coordinates = coordinates;
    // Nine floats make a triangle; a partial one is not counted, so 20 floats give 2.
    mesh.triangleCount = int(coordinates.size() / 9);
    mesh.stride = 4;
    for (int t = 0; t < mesh.triangleCount; ++t)
        mesh.coordIndex.insert(mesh.coordIndex.end(), {3 * t, 3 * t + 1, 3 * t + 2, -1});
    return mesh;
}

// Every triangle reuses the same three vertices, so only the index list grows with n, which must
// not be negative.
KelTriangleMesh manyTriangles(int n) {
    KelTriangleMesh mesh;
    mesh.coordinates = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.triangleCount = n;
    mesh.coordIndex.reserve(size_t(n) * 4);
    for (int t = 0; t < n; ++t) mesh.coordIndex.insert(mesh.coordIndex.end(), {0, 1, 2, -1});
    return mesh;
}

}  // namespace d3dtest
