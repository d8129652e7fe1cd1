#pragma once
// Splits polygons with any number of contours into triangles by the odd winding rule.
// Where edges cross, vertices are added, each a weighted sum of up to four others.
#include <cstdint>
#include <vector>

struct GLUtesselator;

class KelTessellator {
public:
    struct AddedVertex {
        double position[3];
        // Vertex ids of the sources, -1 where unused.
        int source[4];
        float weight[4];
    };

    KelTessellator();
    ~KelTessellator();
    KelTessellator(const KelTessellator&) = delete;
    KelTessellator& operator=(const KelTessellator&) = delete;

    // points: x, y, z of every vertex, the contours one after the other with the sizes
    // given; normal: the polygon's normal, which fixes the winding of the triangles.
    // False (and no triangles) when the tessellation failed.
    bool tessellate(const std::vector<double>& points, const std::vector<int>& contourSizes, const double* normal);

    // Three vertex ids per triangle; ids from the number of points on are added vertices,
    // in the order of getAdded.
    const std::vector<int>& getTriangles() const { return triangles_; }
    const std::vector<AddedVertex>& getAdded() const { return added_; }

private:
    static void onBegin(unsigned type, void* self);
    static void onVertex(void* vertex, void* self);
    static void onEdgeFlag(unsigned char flag, void* self);
    static void onCombine(double* position, void** sources, float* weights, void** out, void* self);
    static void onError(unsigned error, void* self);

    GLUtesselator* tess_ = nullptr;
    int pointCount_ = 0;
    bool failed_ = false;
    std::vector<int> triangles_;
    std::vector<AddedVertex> added_;
};
