#pragma once
// What a face-set rebuild leaves for the back-end: triangles as index lists into the face
// set's own arrays. With a stride of 4 every triangle has a group of four coordinate
// indices (the fourth is -1 and never read); per-corner lists have the same layout and
// per-triangle lists one entry per triangle. With a stride of 3 the groups have three
// entries and every per-corner lookup goes through the coordinate index list, so the
// other index lists stay empty.
#include <cstdint>
#include <span>
#include <vector>

struct KelTriangleMesh {
    int triangleCount = 0;
    int stride = 4;
    // KelDrawFlag bits of what was built: texCoords, normals, colors, the per-corner
    // bindings and stride3.
    uint32_t drawFlags = 0;
    // x, y, z of every vertex, as points() gives them: the face set's coordinate array read
    // in place (sharedCoordinates), or, when triangulation added vertices, a copy of it with
    // the added ones after it (coordinates).
    std::vector<float> coordinates;
    std::span<const float> sharedCoordinates;
    std::vector<float> normals;      // x, y, z, unit length
    std::vector<float> colors;       // r, g, b
    std::vector<float> texCoords;    // s, t
    std::vector<int> coordIndex;
    std::vector<int> normalIndex;
    std::vector<int> colorIndex;
    std::vector<int> texCoordIndex;

    std::span<const float> points() const {
        return coordinates.empty() ? sharedCoordinates : std::span<const float>(coordinates);
    }
    void clear() { *this = KelTriangleMesh(); }
};
