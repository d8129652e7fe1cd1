#pragma once
// Turns a face set's indexed polygons into a KelTriangleMesh: triangles, the bindings of
// normals, colours and texture coordinates, generated normals and the default texture
// mapping. The inputs come from world files, so every index is checked here: a polygon
// with a coordinate index outside the array is dropped, and a bad colour, normal or
// texture-coordinate index (or a list too short) drops that binding, with a warning.
#include <cstdint>
#include <span>

#include "KelTriangleMesh.h"

class KelFaceSetBuilder {
public:
    struct Array {
        const float* data = nullptr;
        int count = 0;
    };
    struct Input {
        Array coordinates;
        Array normals;
        Array colors;
        Array texCoords;
        std::span<const int> coordIndex;
        std::span<const int> normalIndex;
        std::span<const int> colorIndex;
        std::span<const int> texCoordIndex;
        // KelFaceSet geometry flags.
        int flags = 0;
        float creaseAngle = 0.0f;
    };

    // parts: the KelDrawFlag parts (texCoords, normals, colors) to build besides the
    // triangles. False when memory ran out; the mesh is then empty.
    static bool build(const Input& input, uint32_t parts, KelTriangleMesh& mesh);
};
