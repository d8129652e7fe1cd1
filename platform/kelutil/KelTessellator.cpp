/*
 * Drives the GLU tessellator, feeding it contours and collecting triangle vertex ids through
 * static callbacks that get this object as their data pointer. Callbacks cannot return a failure,
 * so they set failed_, and tessellate checks it once the polygon is ended. The tessellator object
 * and result lists are reused, so each call replaces the triangles and added vertices of the one
 * before.
 */
#include "KelTessellator.h"

#include <GL/glu.h>

#include <cstddef>
#include <new>

namespace {
// The tessellator hands vertex data back as pointers; ids are kept there shifted by one,
// because it marks missing combine sources with null.
void* toData(int id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id) + 1); }
int toId(void* data) { return data ? static_cast<int>(reinterpret_cast<uintptr_t>(data) - 1) : -1; }

_GLUfuncptr callback(auto function) { return reinterpret_cast<_GLUfuncptr>(function); }
}  // namespace

KelTessellator::KelTessellator() {
    tess_ = gluNewTess();
    // Without a tessellator the object still exists, but tessellate always returns false.
    if (!tess_) return;
    gluTessProperty(tess_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, callback(&KelTessellator::onBegin));
    gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, callback(&KelTessellator::onVertex));
    // Asking for edge flags makes the tessellator emit separate triangles only.
    gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, callback(&KelTessellator::onEdgeFlag));
    gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, callback(&KelTessellator::onCombine));
    gluTessCallback(tess_, GLU_TESS_ERROR_DATA, callback(&KelTessellator::onError));
}

KelTessellator::~KelTessellator() {
    if (tess_) gluDeleteTess(tess_);
}

bool KelTessellator::tessellate(const std::vector<double>& points, const std::vector<int>& contourSizes,
                                const double* normal) {
    triangles_.clear();
    added_.clear();
    if (!tess_) return false;
    pointCount_ = static_cast<int>(points.size() / 3);
    failed_ = false;
    gluTessNormal(tess_, normal[0], normal[1], normal[2]);
    gluTessBeginPolygon(tess_, this);
    int id = 0;
    for (int size : contourSizes) {
        gluTessBeginContour(tess_);
        // Ids run on across contours: sizes 4 and 3 give 0 to 3 and 4 to 6. The bound on id stops
        // sizes that add up to more than the points.
        for (int i = 0; i < size && id < pointCount_; ++i, ++id) {
            // The tessellator only reads the position; the cast is its interface's.
            gluTessVertex(tess_, const_cast<double*>(&points[std::size_t(id) * 3]), toData(id));
        }
        gluTessEndContour(tess_);
    }
    gluTessEndPolygon(tess_);
    // A partial result is thrown away, so callers see whole triangles or none.
    if (failed_ || triangles_.size() % 3 != 0) {
        triangles_.clear();
        added_.clear();
        return false;
    }
    return true;
}

void KelTessellator::onBegin(unsigned type, void* self) {
    if (type != GL_TRIANGLES) static_cast<KelTessellator*>(self)->failed_ = true;
}

void KelTessellator::onVertex(void* vertex, void* self) {
    auto* me = static_cast<KelTessellator*>(self);
    // Called from C: nothing may be thrown through it.
    try {
        me->triangles_.push_back(toId(vertex));
    } catch (const std::bad_alloc&) {
        me->failed_ = true;
    }
}

void KelTessellator::onEdgeFlag(unsigned char, void*) {}

void KelTessellator::onCombine(double* position, void** sources, float* weights, void** out, void* self) {
    auto* me = static_cast<KelTessellator*>(self);
    AddedVertex v{};
    for (int i = 0; i < 3; ++i) v.position[i] = position[i];
    for (int i = 0; i < 4; ++i) {
        v.source[i] = toId(sources[i]);
        // Unused sources get weight 0, so their entry adds nothing to a weighted sum.
        v.weight[i] = v.source[i] < 0 ? 0.0f : weights[i];
    }
    try {
        // Stored first, so its id follows from the new size: with 7 points the first added vertex
        // is 7, the next 8.
        me->added_.push_back(v);
        *out = toData(me->pointCount_ + static_cast<int>(me->added_.size()) - 1);
    } catch (const std::bad_alloc&) {
        // The tessellator still needs a vertex to go on with; an existing source serves, since the
        // result is discarded anyway.
        me->failed_ = true;
        *out = sources[0];
    }
}

void KelTessellator::onError(unsigned, void* self) { static_cast<KelTessellator*>(self)->failed_ = true; }
