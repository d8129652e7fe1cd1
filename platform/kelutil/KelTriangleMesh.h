#pragma once
// What a face-set rebuild leaves for the back-end: triangles as index lists into the face
// set's own arrays. With a stride of 4 every triangle has a group of four coordinate
// indices (the fourth is negative and never read); per-corner lists have the same layout and
// per-triangle lists one entry per triangle. With a stride of 3 the groups have three
// entries and every per-corner lookup goes through the coordinate index list, so the
// other index lists stay empty. Read the index lists through their accessors: a list may
// be the face set's own coordinate index list, read in place.
#include <cstdint>
#include <span>
#include <vector>

#include "KelIndexList.h"

struct KelTriangleMesh {
    // Bits of fromInput.
    static constexpr uint32_t kCoordIndex = 1, kNormalIndex = 2, kColorIndex = 4, kTexCoordIndex = 8;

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
    // Instead of normals and their index list: a large mesh's generated normals per corner,
    // packed (KelPackedNormal), three a triangle in the order of its corners.
    std::vector<uint32_t> cornerNormals;
    std::vector<float> colors;       // r, g, b
    std::vector<float> texCoords;    // s, t
    std::vector<int> coordIndex;
    std::vector<int> normalIndex;
    std::vector<int> colorIndex;
    std::vector<int> texCoordIndex;
    // The lists (bits above) that are the face set's coordinate index list as it is, given
    // as triangles of three each ended by a negative entry: they are read from input, and
    // their vectors stay empty, so that a large mesh of triangles holds its indices once.
    uint32_t fromInput = 0;
    const KelIndexList* input = nullptr;
    // What input held when the mesh was built: a list changed since (a loan revoked) calls
    // for a rebuild before anything reads the mesh.
    std::span<const int> inputAtBuild;

    std::span<const float> points() const {
        return coordinates.empty() ? sharedCoordinates : std::span<const float>(coordinates);
    }
    std::span<const int> coordIndices() const { return list(kCoordIndex, coordIndex); }
    std::span<const int> normalIndices() const { return list(kNormalIndex, normalIndex); }
    std::span<const int> colorIndices() const { return list(kColorIndex, colorIndex); }
    std::span<const int> texCoordIndices() const { return list(kTexCoordIndex, texCoordIndex); }
    void clear() { *this = KelTriangleMesh(); }

private:
    std::span<const int> list(uint32_t bit, const std::vector<int>& own) const {
        if ((fromInput & bit) != 0) return input ? input->values() : std::span<const int>();
        return own;
    }
};
