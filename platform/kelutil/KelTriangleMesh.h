#pragma once
// What a face-set rebuild leaves for the back-end: triangles as index lists into the face
// set's own arrays. With a stride of 4 every triangle has a group of four coordinate
// indices (the fourth is -1 and never read); per-corner lists have the same layout and
// per-triangle lists one entry per triangle. With a stride of 3 the groups have three
// entries and every per-corner lookup goes through the coordinate index list, so the
// other index lists stay empty.
#include <cstdint>
#include <vector>

struct KelTriangleMesh {
    int triangleCount = 0;
    int stride = 4;
    // KelDrawFlag bits of what was built: texCoords, normals, colors, the per-corner
    // bindings and stride3.
    uint32_t drawFlags = 0;
    std::vector<float> coordinates;  // x, y, z
    std::vector<float> normals;      // x, y, z, unit length
    std::vector<float> colors;       // r, g, b
    std::vector<float> texCoords;    // s, t
    std::vector<int> coordIndex;
    std::vector<int> normalIndex;
    std::vector<int> colorIndex;
    std::vector<int> texCoordIndex;

    void clear() { *this = KelTriangleMesh(); }
};
