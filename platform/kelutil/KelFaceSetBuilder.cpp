#include "KelFaceSetBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "KelDrawFlag.h"
#include "KelFaceSet.h"
#include "KelPackedNormal.h"
#include "KelTessellator.h"
#include "ZpLog.h"

namespace {

constexpr uint32_t kWarning = 0x80000001u;
// Crease normals list the faces around at most this many corners at once.
constexpr size_t kFacesPerRange = size_t{4} << 20;
// From this many corners on a mesh keeps its generated normals packed: its faces' normals,
// and one normal a corner in place of a list of normals and their index list.
constexpr size_t kPackedCorners = size_t{1} << 20;

// A face of one contour, or the one face of a glyph whose contours are listed apart.
// Corners are numbered over the kept polygons in order; a polygon of one contour has its
// corners at consecutive places of the coordinate index list, from start.
struct Polygon {
    int firstCorner;
    int cornerCount;
    // Face number for per-face bindings: the polygon's place in the index list.
    int face;
    int start;
};

struct Triangle {
    int vertex[3];
    int polygon;
};

// A vertex the tessellator added where edges cross, in the polygon it belongs to.
struct AddedVertex {
    float position[3];
    int source[4];
    float weight[4];
    int polygon;
};

enum class Binding { none, perCorner, perFace };

// Where the values of one kind come from and how they are indexed.
struct Attribute {
    Binding binding = Binding::none;
    // The index list is empty: the coordinate index (per corner) or face number (per face).
    bool shared = false;
    const float* data = nullptr;
    int count = 0;
    int width = 3;
    std::span<const int> list;
};

class Builder {
public:
    Builder(const KelFaceSetBuilder::Input& in, uint32_t parts, KelTriangleMesh& mesh)
        : in_(in), parts_(parts), mesh_(mesh) {
        coordCount_ = in.coordinates.data ? std::max(in.coordinates.count, 0) : 0;
        glyph_ = (in.flags & KelFaceSet::kGlyph) != 0;
        ccw_ = (in.flags & KelFaceSet::kCounterClockwise) != 0;
    }

    void run() {
        collectPolygons();
        packed_ = !glyph_ && size_t(cornerCount_) >= kPackedCorners;
        chooseBindings();
        triangulate();
        writeMesh();
    }

private:
    const float* coord(int index) const { return in_.coordinates.data + size_t(index) * 3; }
    // The place in the coordinate index list of a corner of polygon p. Only a glyph keeps
    // a list of them: a large mesh would hold one entry per corner.
    int placeOf(const Polygon& p, int corner) const {
        return glyph_ ? corners_[size_t(corner)] : p.start + (corner - p.firstCorner);
    }
    int coordOf(const Polygon& p, int corner) const { return in_.coordIndex[size_t(placeOf(p, corner))]; }
    int vertexCount() const { return cornerCount_ + int(added_.size()); }
    int firstCornerOf(int i) const { return polygons_.empty() ? 3 * i : polygons_[size_t(i)]; }

    Polygon polygon(int i) const {
        int firstCorner = firstCornerOf(i);
        int end = i + 1 < polygonCount_ ? firstCornerOf(i + 1) : cornerCount_;
        int face = faceNumbers_.empty() ? i : faceNumbers_[size_t(i)];
        int start = starts_.empty() ? firstCorner + i : starts_[size_t(i)];
        return Polygon{firstCorner, end - firstCorner, face, start};
    }

    // A vertex of polygon p: one of its corners or a vertex the tessellator added to it.
    void position(const Polygon& p, int vertex, double* out) const {
        const float* xyz = vertex < p.firstCorner + p.cornerCount ? coord(coordOf(p, vertex))
                                                                  : added_[size_t(vertex - cornerCount_)].position;
        for (int i = 0; i < 3; ++i) out[i] = xyz[i];
    }

    bool usableRun(size_t start, size_t end) const {
        for (size_t i = start; i < end; ++i) {
            int c = in_.coordIndex[i];
            if (c >= coordCount_) return false;
            const float* p = coord(c);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
        }
        return true;
    }

    // The corner counts of a polygon's contours.
    std::span<const int> contours(const Polygon& polygon) const {
        if (glyph_) return contourSizes_;
        return std::span<const int>(&polygon.cornerCount, 1);
    }

    // The unit area vector of the contours (Newell's method); false for no area.
    bool polygonNormal(const Polygon& polygon, double* unit) const {
        double n[3] = {0.0, 0.0, 0.0};
        double lo[3], hi[3];
        int corner = polygon.firstCorner;
        for (int size : contours(polygon)) {
            for (int i = 0; i < size; ++i) {
                double a[3], b[3];
                position(polygon, corner + i, a);
                position(polygon, corner + (i + 1) % size, b);
                n[0] += (a[1] - b[1]) * (a[2] + b[2]);
                n[1] += (a[2] - b[2]) * (a[0] + b[0]);
                n[2] += (a[0] - b[0]) * (a[1] + b[1]);
                for (int j = 0; j < 3; ++j) {
                    bool first = corner == polygon.firstCorner && i == 0;
                    lo[j] = first ? a[j] : std::min(lo[j], a[j]);
                    hi[j] = first ? a[j] : std::max(hi[j], a[j]);
                }
            }
            corner += size;
        }
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        if (!std::isfinite(length) || !(length > 1e-12 * extent * extent)) return false;
        for (int j = 0; j < 3; ++j) unit[j] = n[j] / length;
        return true;
    }

    // Appends polygon index's value to a list that is kept only once a value differs from
    // the one the polygon's number implies; the implied ones are written out then.
    template <class Implied>
    void keepUnlessImplied(std::vector<int>& list, int index, int value, Implied implied) {
        if (!list.empty()) {
            list.push_back(value);
            return;
        }
        if (value == implied(index)) return;
        list.reserve(reservedPolygons_);
        for (int i = 0; i < index; ++i) list.push_back(implied(i));
        list.push_back(value);
    }

    // Keeps the polygon of cornerCount corners from firstCorner when it has an area.
    void addPolygon(int firstCorner, int cornerCount, int face, int start) {
        Polygon polygon{firstCorner, cornerCount, face, start};
        double normal[3];
        if (polygon.cornerCount < 3 || !polygonNormal(polygon, normal)) {
            if (glyph_) {
                corners_.clear();
                contourSizes_.clear();
            }
            return;
        }
        int index = polygonCount_++;
        keepUnlessImplied(polygons_, index, firstCorner, [](int i) { return 3 * i; });
        keepUnlessImplied(faceNumbers_, index, face, [](int i) { return i; });
        // In a list of polygons each ended by one negative entry, a polygon starts one place
        // further on per polygon before it.
        keepUnlessImplied(starts_, index, start, [&](int i) { return firstCornerOf(i) + i; });
        cornerCount_ += cornerCount;
    }

    // The unit normals of the kept polygons, three floats each, or packed: only generated
    // normals need them.
    void computeNormals(bool packed) {
        if (packed)
            packedPolygonNormals_.resize(size_t(polygonCount_));
        else
            polygonNormals_.resize(size_t(polygonCount_) * 3);
        for (size_t p = 0; p < size_t(polygonCount_); ++p) {
            double normal[3] = {0.0, 0.0, 0.0};
            polygonNormal(polygon(int(p)), normal);
            const float value[3] = {float(normal[0]), float(normal[1]), float(normal[2])};
            if (packed)
                packedPolygonNormals_[p] = KelPackedNormal::pack(value);
            else
                std::copy_n(value, 3, &polygonNormals_[p * 3]);
        }
    }
    std::array<float, 3> normalOf(int polygon) const {
        std::array<float, 3> n;
        if (packed_)
            KelPackedNormal::unpack(packedPolygonNormals_[size_t(polygon)], n.data());
        else
            std::copy_n(&polygonNormals_[size_t(polygon) * 3], 3, n.begin());
        return n;
    }
    static double dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
    }
    // The normals of the faces around one coordinate, each unpacked once.
    void normalsAround(const int* faces, int count, std::vector<std::array<float, 3>>& out) const {
        out.clear();
        for (int i = 0; i < count; ++i) out.push_back(normalOf(faces[i]));
    }

    // Convex polygons and triangles are fanned; others go through the tessellator.
    bool fanned(const Polygon& p) const {
        return !glyph_ && ((in_.flags & KelFaceSet::kConvex) != 0 || p.cornerCount == 3);
    }

    // Calls f with every triangle in polygon order. The triangles of a fan follow from its
    // polygon and are not kept: a large mesh would hold one record per triangle.
    template <class F>
    void forEachTriangle(F f) const {
        size_t next = 0;
        for (int i = 0; i < polygonCount_; ++i) {
            const Polygon p = polygon(i);
            if (fanned(p)) {
                for (int k = 1; k + 1 < p.cornerCount; ++k)
                    f(Triangle{{p.firstCorner, p.firstCorner + k, p.firstCorner + k + 1}, i});
                continue;
            }
            for (; next < tessellated_.size() && tessellated_[next].polygon == i; ++next) f(tessellated_[next]);
        }
    }

    void collectPolygons() {
        const auto& list = in_.coordIndex;
        // Sized once from the runs: growing by doubling copies and faults in large meshes.
        size_t runs = 0, entries = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] < 0) continue;
            ++entries;
            if (i == 0 || list[i - 1] < 0) ++runs;
        }
        // Only a glyph keeps its contours apart and its corners listed; any other polygon
        // is one contour.
        if (glyph_) corners_.reserve(entries);
        if (glyph_) contourSizes_.reserve(runs);
        if (!glyph_) reservedPolygons_ = runs;
        int face = -1;
        int dropped = 0;
        size_t i = 0;
        while (i < list.size()) {
            if (list[i] < 0) {
                ++i;
                continue;
            }
            size_t start = i;
            while (i < list.size() && list[i] >= 0) ++i;
            ++face;
            if (!usableRun(start, i)) {
                ++dropped;
                continue;
            }
            // Glyph contours all belong to one face; a contour of fewer than three
            // vertices encloses nothing.
            if (i - start < 3) continue;
            if (glyph_) {
                for (size_t p = start; p < i; ++p) corners_.push_back(int(p));
                contourSizes_.push_back(int(i - start));
            } else {
                addPolygon(cornerCount_, int(i - start), face, int(start));
            }
        }
        if (glyph_ && !corners_.empty()) addPolygon(0, int(corners_.size()), 0, 0);
        if (dropped) {
            ZpLog::postWarn(kWarning,
                            "Face set: %d polygon(s) with a coordinate index outside the %d coordinates or a "
                            "coordinate that is not a number; dropped",
                            dropped, coordCount_);
        }
    }

    int valueIndexOfCorner(const Attribute& a, const Polygon& p, int corner) const {
        int pos = placeOf(p, corner);
        if (a.shared) return in_.coordIndex[size_t(pos)];
        return size_t(pos) < a.list.size() ? a.list[size_t(pos)] : -1;
    }

    int valueIndexOfFace(const Attribute& a, int face) const {
        if (a.shared) return face;
        return size_t(face) < a.list.size() ? a.list[size_t(face)] : -1;
    }

    bool valid(const Attribute& a) const {
        auto inRange = [&](int index) { return index >= 0 && index < a.count; };
        for (int i = 0; i < polygonCount_; ++i) {
            const Polygon p = polygon(i);
            if (a.binding == Binding::perFace) {
                if (!inRange(valueIndexOfFace(a, p.face))) return false;
                continue;
            }
            for (int k = 0; k < p.cornerCount; ++k) {
                if (!inRange(valueIndexOfCorner(a, p, p.firstCorner + k))) return false;
            }
        }
        return true;
    }

    // The given values with their binding, or none when an index is bad.
    Attribute given(const KelFaceSetBuilder::Array& array, std::span<const int> list, bool perCorner, int width,
                    const char* what, const char* instead) const {
        Attribute a;
        if (!array.data || array.count < 1) return a;
        a.binding = perCorner ? Binding::perCorner : Binding::perFace;
        a.shared = list.empty();
        a.data = array.data;
        a.count = array.count;
        a.width = width;
        a.list = list;
        if (!valid(a)) {
            ZpLog::postWarn(kWarning, "Face set: %s index outside the %d values or %s index list too short; %s", what,
                            array.count, what, instead);
            return Attribute();
        }
        return a;
    }

    void chooseBindings() {
        bool colorPerVertex = (in_.flags & KelFaceSet::kColorPerVertex) != 0;
        bool normalPerVertex = (in_.flags & KelFaceSet::kNormalPerVertex) != 0;
        if (parts_ & KelDrawFlag::colors) {
            colors_ = given(in_.colors, in_.colorIndex, colorPerVertex, 3, "colour", "colours ignored");
        }
        if (parts_ & KelDrawFlag::normals) {
            normals_ = given(in_.normals, in_.normalIndex, normalPerVertex, 3, "normal", "normals generated");
            if (normals_.binding == Binding::none) {
                generatedNormals_ = true;
                normals_.binding = normalPerVertex ? Binding::perCorner : Binding::perFace;
                computeNormals(packed_);
            }
        }
        if (parts_ & KelDrawFlag::texCoords) {
            texCoords_ =
                given(in_.texCoords, in_.texCoordIndex, true, 2, "texture coordinate", "default texture mapping used");
            if (texCoords_.binding == Binding::none) defaultTexCoords();
        }
    }

    // Largest extent of the geometry's bounding box maps to s over 0..1, the second
    // largest to t with the same scale; ties go to x, then y, then z.
    // Calls f with every corner and its coordinate, in corner order.
    template <class F>
    void forEachCorner(F f) const {
        for (int i = 0; i < polygonCount_; ++i) {
            const Polygon p = polygon(i);
            for (int corner = p.firstCorner; corner < p.firstCorner + p.cornerCount; ++corner) f(corner, coordOf(p, corner));
        }
    }

    void defaultTexCoords() {
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        forEachCorner([&](int k, int c) {
            const float* p = coord(c);
            for (int j = 0; j < 3; ++j) {
                lo[j] = k ? std::min(lo[j], double(p[j])) : p[j];
                hi[j] = k ? std::max(hi[j], double(p[j])) : p[j];
            }
        });
        int axis[3] = {0, 1, 2};
        std::stable_sort(axis, axis + 3, [&](int a, int b) { return hi[a] - lo[a] > hi[b] - lo[b]; });
        double size = hi[axis[0]] - lo[axis[0]];
        double scale = size > 0.0 && std::isfinite(size) ? 1.0 / size : 0.0;
        defaultTexCoords_.assign(size_t(coordCount_) * 2, 0.0f);
        forEachCorner([&](int, int c) {
            const float* p = coord(c);
            defaultTexCoords_[size_t(c) * 2] = float((p[axis[0]] - lo[axis[0]]) * scale);
            defaultTexCoords_[size_t(c) * 2 + 1] = float((p[axis[1]] - lo[axis[1]]) * scale);
        });
        texCoords_.binding = Binding::perCorner;
        texCoords_.shared = true;
        texCoords_.data = defaultTexCoords_.data();
        texCoords_.count = coordCount_;
        texCoords_.width = 2;
    }

    void tessellate(int index) {
        const Polygon p = polygon(index);
        std::vector<double> points(size_t(p.cornerCount) * 3);
        for (int k = 0; k < p.cornerCount; ++k) position(p, p.firstCorner + k, &points[size_t(k) * 3]);
        const std::span<const int> own = contours(p);
        std::vector<int> sizes(own.begin(), own.end());
        // The tessellator and the winding test below take the normal at full precision.
        double normal[3];
        polygonNormal(p, normal);
        if (!tessellator_.tessellate(points, sizes, normal)) {
            ZpLog::postWarn(kWarning, "Face set: face %d could not be split into triangles; dropped", p.face);
            return;
        }
        // Local ids: the polygon's corners first, then what the tessellator added.
        int addedBase = cornerCount_ + int(added_.size());
        auto global = [&](int local) {
            if (local < 0) return -1;
            return local < p.cornerCount ? p.firstCorner + local : addedBase + (local - p.cornerCount);
        };
        for (const KelTessellator::AddedVertex& a : tessellator_.getAdded()) {
            AddedVertex v{};
            for (int j = 0; j < 3; ++j) v.position[j] = float(a.position[j]);
            for (int j = 0; j < 4; ++j) {
                v.source[j] = global(a.source[j]);
                v.weight[j] = a.weight[j];
            }
            v.polygon = index;
            added_.push_back(v);
        }
        const std::vector<int>& ids = tessellator_.getTriangles();
        for (size_t t = 0; t + 2 < ids.size(); t += 3) {
            Triangle tri{{global(ids[t]), global(ids[t + 1]), global(ids[t + 2])}, index};
            // The tessellator orients by the normal it is given; make sure each triangle
            // keeps the polygon's own winding.
            double a[3], b[3], c[3];
            position(p, tri.vertex[0], a);
            position(p, tri.vertex[1], b);
            position(p, tri.vertex[2], c);
            double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            // Slivers along collinear vertices cover nothing.
            double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            double scale =
                std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
            if (!(length > 1e-12 * scale)) continue;
            if (n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] < 0.0) {
                std::swap(tri.vertex[1], tri.vertex[2]);
            }
            tessellated_.push_back(tri);
        }
    }

    void triangulate() {
        triangleCount_ = 0;
        for (int i = 0; i < polygonCount_; ++i) {
            const Polygon p = polygon(i);
            if (fanned(p)) {
                triangleCount_ += size_t(p.cornerCount - 2);
            } else {
                size_t before = tessellated_.size();
                tessellate(i);
                triangleCount_ += tessellated_.size() - before;
            }
        }
    }

    // Values of an attribute for every vertex: the source values, then one per added
    // vertex interpolated from its sources. Answers the index base of the added ones.
    int expand(const Attribute& a, std::vector<float>& values) const {
        size_t width = size_t(a.width);
        int base = a.shared ? coordCount_ : a.count;
        values.assign(size_t(base) * width, 0.0f);
        std::copy_n(a.data, size_t(std::min(base, a.count)) * width, values.begin());
        for (size_t i = 0; i < added_.size(); ++i) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            const Polygon p = polygon(added_[i].polygon);
            for (int j = 0; j < 4; ++j) {
                int source = added_[i].source[j];
                if (source < 0) continue;
                int index =
                    source < cornerCount_ ? valueIndexOfCorner(a, p, source) : base + (source - cornerCount_);
                for (size_t k = 0; k < width; ++k) sum[k] += added_[i].weight[j] * values[size_t(index) * width + k];
            }
            values.insert(values.end(), sum, sum + width);
        }
        return base;
    }

    // The oriented face normal of a polygon: ccw off turns it around.
    void faceNormal(int polygon, float* out) const {
        double sign = ccw_ ? 1.0 : -1.0;
        for (int j = 0; j < 3; ++j) out[j] = float(sign * normalOf(polygon)[j]);
    }

    double cosineOfCrease() const {
        float crease = std::isfinite(in_.creaseAngle) ? std::clamp(in_.creaseAngle, 0.0f, 3.14159265f) : 0.0f;
        return std::cos(double(crease)) - 1e-6;
    }

    // Where the list of the faces around each coordinate starts, one entry past the last
    // coordinate for the end of its list.
    std::vector<int> faceStarts() const {
        const size_t coordinates = size_t(coordCount_);
        std::vector<int> start(coordinates + 1, 0), last(coordinates, -1);
        for (int p = 0; p < polygonCount_; ++p) {
            const Polygon q = polygon(p);
            for (int k = 0; k < q.cornerCount; ++k) {
                int c = coordOf(q, q.firstCorner + k);
                if (last[size_t(c)] == p) continue;
                last[size_t(c)] = p;
                ++start[size_t(c) + 1];
            }
        }
        for (size_t c = 0; c < coordinates; ++c) start[c + 1] += start[c];
        return start;
    }

    // Lists the faces around the coordinates from rangeBegin on, as many coordinates as
    // kFacesPerRange entries hold (one at least), each coordinate's from its start less the
    // range's; the answer is the end of the range.
    size_t listFaces(const std::vector<int>& start, size_t rangeBegin, std::vector<int>& faces) const {
        const size_t coordinates = size_t(coordCount_);
        size_t rangeEnd = rangeBegin + 1;
        while (rangeEnd < coordinates && size_t(start[rangeEnd + 1] - start[rangeBegin]) <= kFacesPerRange)
            ++rangeEnd;
        const int base = start[rangeBegin];
        faces.assign(size_t(start[rangeEnd] - base), 0);
        // Each coordinate's fill point runs from its start; the polygon last listed for it
        // keeps a polygon from being listed twice.
        std::vector<int> fill(start.begin() + std::ptrdiff_t(rangeBegin), start.begin() + std::ptrdiff_t(rangeEnd));
        std::vector<int> listed(rangeEnd - rangeBegin, -1);
        for (int p = 0; p < polygonCount_; ++p) {
            const Polygon q = polygon(p);
            for (int k = 0; k < q.cornerCount; ++k) {
                size_t c = size_t(coordOf(q, q.firstCorner + k));
                if (c < rangeBegin || c >= rangeEnd || listed[c - rangeBegin] == p) continue;
                listed[c - rangeBegin] = p;
                faces[size_t(fill[c - rangeBegin]++ - base)] = p;
            }
        }
        return rangeEnd;
    }

    // Whether every corner takes in its own face alone: each other face around its
    // coordinate meets it beyond the crease angle. Such a mesh is lit flat, by one normal a
    // face, and needs no normal a corner.
    bool everyCornerAlone() const {
        const double cosCrease = cosineOfCrease();
        // Two faces around one coordinate that meet within the angle smooth its corners.
        return forEachCoordinate([&](size_t, const int*, int count, const std::vector<std::array<float, 3>>& around) {
            for (int i = 0; i < count; ++i) {
                for (int j = i + 1; j < count; ++j) {
                    if (dot(around[size_t(i)], around[size_t(j)]) >= cosCrease) return false;
                }
            }
            return true;
        });
    }

    // Calls visit(c, faces, count, normals) for each coordinate c, with the count faces
    // around it and their normals, listed for one range of coordinates at a time; stops,
    // answering false, at the first visit that answers false.
    template <typename Visit>
    bool forEachCoordinate(const Visit& visit) const {
        const size_t coordinates = size_t(coordCount_);
        const std::vector<int> start = faceStarts();
        std::vector<int> faces;
        std::vector<std::array<float, 3>> around;
        for (size_t rangeBegin = 0, rangeEnd = 0; rangeEnd < coordinates; rangeBegin = rangeEnd) {
            rangeEnd = listFaces(start, rangeBegin, faces);
            const int base = start[rangeBegin];
            for (size_t c = rangeBegin; c < rangeEnd; ++c) {
                const int* list = faces.data() + (start[c] - base);
                const int count = start[c + 1] - start[c];
                normalsAround(list, count, around);
                if (!visit(c, list, count, around)) return false;
            }
        }
        return true;
    }

    // A normal for every vertex: each corner averages the normals of the faces that share
    // its coordinate and meet its own face within the crease angle. The corners of a
    // coordinate that take in every face around it get the same sum, so they share one
    // normal (and the back-end lights that vertex once); so do the corners of a polygon
    // that take in their own face alone. vertexNormal: each vertex's index, with room for
    // a fourth entry per triangle when room4 asks. When byCoordinate allows and every vertex
    // took its coordinate's normal, the normals come one per coordinate instead,
    // vertexNormal stays empty, and the answer is true.
    //
    // The faces around each coordinate are listed for one range of coordinates at a time,
    // ranges of at most kFacesPerRange entries, so that a large mesh never lists them all.
    bool creaseNormals(std::vector<float>& normals, std::vector<int>& vertexNormal, bool byCoordinate,
                       bool room4) const {
        const double cosCrease = cosineOfCrease();
        const size_t coordinates = size_t(coordCount_);
        std::vector<int> start = faceStarts();
        // The shared normal of each coordinate once made, else -1.
        std::vector<int> shared(coordinates, -1);
        // While every vertex so far took its coordinate's normal, the normals are kept one per
        // coordinate; from the first one that does not, in the order they are made, with
        // vertexNormal written for every vertex (-1 for those not reached yet).
        bool allShared = true;
        std::vector<float> perCoordinate(coordinates * 3, 0.0f);
        normals.clear();
        vertexNormal.clear();
        size_t rangeBegin = 0, rangeEnd = 0;
        auto reached = [&](int c, int polygon, int corner, int atPolygon, int atCorner) {
            if (size_t(c) < rangeBegin) return true;
            if (size_t(c) >= rangeEnd) return false;
            return polygon < atPolygon || (polygon == atPolygon && corner < atCorner);
        };
        auto unshare = [&](int atPolygon, int atCorner) {
            if (!allShared) return;
            allShared = false;
            // Capacity only: pages nobody writes cost nothing.
            normals.reserve(size_t(vertexCount()) * 3);
            for (size_t c = 0; c < coordinates; ++c) {
                if (shared[c] < 0) continue;
                shared[c] = int(normals.size() / 3);
                normals.insert(normals.end(), &perCoordinate[c * 3], &perCoordinate[c * 3] + 3);
            }
            std::vector<float>().swap(perCoordinate);
            vertexNormal.reserve(room4 ? size_t(vertexCount()) / 3 * 4 : size_t(vertexCount()));
            vertexNormal.assign(size_t(vertexCount()), -1);
            for (int p = 0; p < polygonCount_; ++p) {
                const Polygon q = polygon(p);
                for (int k = 0; k < q.cornerCount; ++k) {
                    int c = coordOf(q, q.firstCorner + k);
                    if (reached(c, p, q.firstCorner + k, atPolygon, atCorner))
                        vertexNormal[size_t(q.firstCorner + k)] = shared[size_t(c)];
                }
            }
        };
        const double sign = ccw_ ? 1.0 : -1.0;
        std::vector<int> faces;
        while (rangeEnd < coordinates) {
            rangeBegin = rangeEnd;
            rangeEnd = listFaces(start, rangeBegin, faces);
            const int base = start[rangeBegin];
            for (int p = 0; p < polygonCount_; ++p) {
                const Polygon own = polygon(p);
                const std::array<float, 3> ownNormal = normalOf(p);
                // The normal of this polygon's corners (in this range) that take in its own
                // face alone.
                int alone = -1;
                for (int k = 0; k < own.cornerCount; ++k) {
                    int corner = own.firstCorner + k;
                    int c = coordOf(own, corner);
                    if (size_t(c) < rangeBegin || size_t(c) >= rangeEnd) continue;
                    double n[3] = {0.0, 0.0, 0.0};
                    bool everyFace = true;
                    int taken = 0;
                    for (int i = start[size_t(c)]; i < start[size_t(c) + 1]; ++i) {
                        int face = faces[size_t(i - base)];
                        const std::array<float, 3> other = normalOf(face);
                        double cosine = dot(ownNormal, other);
                        if (face != p && cosine < cosCrease) {
                            everyFace = false;
                            continue;
                        }
                        ++taken;
                        for (int j = 0; j < 3; ++j) n[j] += other[j];
                    }
                    if (everyFace && shared[size_t(c)] >= 0) {
                        if (!allShared) vertexNormal[size_t(corner)] = shared[size_t(c)];
                        continue;
                    }
                    if (!everyFace && taken == 1 && alone >= 0) {
                        vertexNormal[size_t(corner)] = alone;
                        continue;
                    }
                    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    float value[3];
                    for (int j = 0; j < 3; ++j) value[j] = float(length > 0.0 ? sign * n[j] / length : sign * ownNormal[j]);
                    // A zero sum falls back on the corner's own face, which is not shared.
                    if (everyFace && length > 0.0 && allShared) {
                        std::copy_n(value, 3, &perCoordinate[size_t(c) * 3]);
                        shared[size_t(c)] = c;
                        continue;
                    }
                    unshare(p, corner);
                    int index = int(normals.size() / 3);
                    normals.insert(normals.end(), value, value + 3);
                    if (everyFace && length > 0.0)
                        shared[size_t(c)] = index;
                    else if (!everyFace && taken == 1)
                        alone = index;
                    vertexNormal[size_t(corner)] = index;
                }
            }
        }
        std::vector<int>().swap(faces);
        std::vector<int>().swap(start);
        rangeBegin = rangeEnd = coordinates;
        if (!added_.empty()) unshare(polygonCount_, cornerCount_);
        for (size_t i = 0; i < added_.size(); ++i) {
            vertexNormal[size_t(cornerCount_) + i] = int(normals.size() / 3);
            float n[3];
            faceNormal(added_[i].polygon, n);
            normals.insert(normals.end(), n, n + 3);
        }
        if (allShared && byCoordinate) {
            // Coordinates no kept polygon uses are never looked up.
            normals.swap(perCoordinate);
            return true;
        }
        unshare(polygonCount_, cornerCount_);
        return false;
    }

    // A large mesh's crease normals: the mesh's cornerNormals, one packed normal a corner of
    // each triangle, each averaging the faces around its coordinate that meet its own face
    // within the crease angle, as creaseNormals does. No list of normals or index is made,
    // and the faces around a coordinate are unpacked once for all its corners.
    void writePackedCornerNormals() {
        const double cosCrease = cosineOfCrease();
        const double sign = ccw_ ? 1.0 : -1.0;
        std::vector<uint32_t> perVertex(static_cast<size_t>(vertexCount()));
        forEachCoordinate([&](size_t c, const int* list, int count, const std::vector<std::array<float, 3>>& around) {
            for (int i = 0; i < count; ++i) {
                double n[3] = {0.0, 0.0, 0.0};
                for (int j = 0; j < count; ++j) {
                    if (j != i && dot(around[size_t(i)], around[size_t(j)]) < cosCrease) continue;
                    for (int k = 0; k < 3; ++k) n[k] += around[size_t(j)][size_t(k)];
                }
                double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                float value[3];
                for (int k = 0; k < 3; ++k)
                    value[k] = float(length > 0.0 ? sign * n[k] / length : sign * around[size_t(i)][size_t(k)]);
                const uint32_t word = KelPackedNormal::pack(value);
                const Polygon q = polygon(list[i]);
                for (int k = q.firstCorner; k < q.firstCorner + q.cornerCount; ++k)
                    if (size_t(coordOf(q, k)) == c) perVertex[size_t(k)] = word;
            }
            return true;
        });
        for (size_t i = 0; i < added_.size(); ++i) {
            float n[3];
            faceNormal(added_[i].polygon, n);
            perVertex[size_t(cornerCount_) + i] = KelPackedNormal::pack(n);
        }
        std::vector<uint32_t>().swap(packedPolygonNormals_);
        // Triangles kept as they were given, in order, have their corners where the polygons do.
        if (tessellated_.empty() && added_.empty() && size_t(cornerCount_) == 3 * size_t(polygonCount_)) {
            mesh_.cornerNormals.swap(perVertex);
            return;
        }
        mesh_.cornerNormals.reserve(triangleCount_ * 3);
        forEachTriangle([&](const Triangle& t) {
            for (int v : t.vertex) mesh_.cornerNormals.push_back(perVertex[size_t(v)]);
        });
    }

    bool perCornerShared(const Attribute& a, bool generated) const {
        return a.binding == Binding::none || (a.binding == Binding::perCorner && a.shared && !generated);
    }

    // Whether the coordinate index list is already the mesh's: triangles of three corners,
    // each ended by a negative entry, every one kept, none split or added to.
    bool givenAsTriangles() const {
        return !glyph_ && added_.empty() && tessellated_.empty() && polygons_.empty() && starts_.empty() &&
               cornerCount_ == 3 * polygonCount_ && in_.coordIndex.size() == size_t(polygonCount_) * 4;
    }

    void writeMesh() {
        mesh_.clear();
        int triangles = int(triangleCount_);
        mesh_.triangleCount = triangles;
        bool asGiven = givenAsTriangles();
        bool othersShared = !glyph_ && perCornerShared(colors_, false) && perCornerShared(texCoords_, false);
        bool normalsShared = perCornerShared(normals_, generatedNormals_);
        // Generated normals that come one per coordinate are looked up like given shared ones.
        std::vector<int> vertexNormal;
        // Corners that each take their own face's normal are lit as a face's normal lights
        // them, and keep no normal of their own.
        if (generatedNormals_ && normals_.binding == Binding::perCorner && everyCornerAlone()) {
            normals_.binding = Binding::perFace;
            normalsShared = false;
        }
        bool packedNormals = false;
        if (generatedNormals_ && normals_.binding == Binding::perCorner && packed_) {
            writePackedCornerNormals();
            packedNormals = true;
            normalsShared = false;
        } else if (generatedNormals_ && normals_.binding == Binding::perCorner) {
            normalsShared = creaseNormals(mesh_.normals, vertexNormal, othersShared || asGiven, asGiven);
            // Only the crease test needs the face normals; the mesh's arrays come next.
            std::vector<float>().swap(polygonNormals_);
        }
        // Triangles given as such are read where they are, in groups of four; others are
        // written, in groups of three when every per-corner lookup can go through them.
        // Normals a corner need no lookup.
        bool stride3 = !asGiven && othersShared && (normalsShared || packedNormals);
        int stride = stride3 ? 3 : 4;
        mesh_.stride = stride;

        // Without added vertices the mesh reads the coordinate array where it is.
        if (added_.empty()) {
            mesh_.sharedCoordinates = std::span<const float>(in_.coordinates.data, size_t(coordCount_) * 3);
        } else {
            mesh_.coordinates.reserve((size_t(coordCount_) + added_.size()) * 3);
            mesh_.coordinates.assign(in_.coordinates.data, in_.coordinates.data + size_t(coordCount_) * 3);
            for (const AddedVertex& a : added_) {
                mesh_.coordinates.insert(mesh_.coordinates.end(), a.position, a.position + 3);
            }
        }
        if (asGiven) {
            mesh_.fromInput |= KelTriangleMesh::kCoordIndex;
        } else {
            mesh_.coordIndex.reserve(size_t(triangles) * size_t(stride));
            forEachTriangle([&](const Triangle& t) {
                const Polygon p = polygon(t.polygon);
                for (int v : t.vertex)
                    mesh_.coordIndex.push_back(v < cornerCount_ ? coordOf(p, v) : coordCount_ + (v - cornerCount_));
                if (stride == 4) mesh_.coordIndex.push_back(-1);
            });
        }

        uint32_t flags = stride3 ? KelDrawFlag::stride3 : 0;
        if (colors_.binding != Binding::none) {
            flags |= KelDrawFlag::colors;
            if (colors_.binding == Binding::perCorner) flags |= KelDrawFlag::colorsPerCorner;
            writeGiven(colors_, stride, asGiven, KelTriangleMesh::kColorIndex, mesh_.colors, mesh_.colorIndex);
        }
        if (normals_.binding != Binding::none) {
            flags |= KelDrawFlag::normals;
            if (normals_.binding == Binding::perCorner) flags |= KelDrawFlag::normalsPerCorner;
            if (!generatedNormals_) {
                writeGiven(normals_, stride, asGiven, KelTriangleMesh::kNormalIndex, mesh_.normals, mesh_.normalIndex);
                normalize(mesh_.normals);
            } else if (normals_.binding == Binding::perCorner) {
                if (packedNormals) {
                    // Written already, a normal a corner.
                } else if (asGiven && normalsShared) {
                    mesh_.fromInput |= KelTriangleMesh::kNormalIndex;
                } else if (asGiven) {
                    // The corners' entries spread out in place to groups of four.
                    vertexNormal.resize(size_t(triangles) * 4);
                    for (size_t t = size_t(triangles); t-- > 0;) {
                        vertexNormal[t * 4 + 3] = -1;
                        for (size_t k = 3; k-- > 0;) vertexNormal[t * 4 + k] = vertexNormal[t * 3 + k];
                    }
                    mesh_.normalIndex.swap(vertexNormal);
                } else {
                    writeIndex(stride, mesh_.normalIndex,
                               [&](const Polygon&, int v) { return vertexNormal[size_t(v)]; });
                }
            } else {
                if (packed_) {
                    // A face lit flat takes its exact normal.
                    std::vector<uint32_t>().swap(packedPolygonNormals_);
                    computeNormals(false);
                }
                mesh_.normals.swap(polygonNormals_);
                if (!ccw_) {
                    for (float& v : mesh_.normals) v = -v;
                }
                mesh_.normalIndex.reserve(triangleCount_);
                forEachTriangle([&](const Triangle& t) { mesh_.normalIndex.push_back(t.polygon); });
            }
        }
        if (texCoords_.binding != Binding::none) {
            flags |= KelDrawFlag::texCoords;
            writeGiven(texCoords_, stride, asGiven, KelTriangleMesh::kTexCoordIndex, mesh_.texCoords,
                       mesh_.texCoordIndex);
        }
        mesh_.drawFlags = flags;
    }

    template <class IndexOf>
    void writeIndex(int stride, std::vector<int>& index, IndexOf indexOf) const {
        // At stride 3 lookups go through the coordinate index list.
        if (stride == 3) return;
        index.reserve(triangleCount_ * 4);
        forEachTriangle([&](const Triangle& t) {
            const Polygon p = polygon(t.polygon);
            for (int v : t.vertex) index.push_back(indexOf(p, v));
            index.push_back(-1);
        });
    }

    // The values of an attribute and its index list; a per-corner list that would repeat
    // triangles given as such reads them in place (bit of the mesh's fromInput).
    void writeGiven(const Attribute& a, int stride, bool asGiven, uint32_t bit, std::vector<float>& values,
                    std::vector<int>& index) const {
        if (a.binding == Binding::perFace) {
            values.assign(a.data, a.data + size_t(a.count) * size_t(a.width));
            index.reserve(triangleCount_);
            forEachTriangle([&](const Triangle& t) {
                index.push_back(valueIndexOfFace(a, polygon(t.polygon).face));
            });
            return;
        }
        int base = expand(a, values);
        if (asGiven && a.shared) {
            mesh_.fromInput |= bit;
            return;
        }
        writeIndex(stride, index, [&](const Polygon& p, int v) {
            return v < cornerCount_ ? valueIndexOfCorner(a, p, v) : base + (v - cornerCount_);
        });
    }

    // Given normals are used at unit length; a zero one stays zero.
    static void normalize(std::vector<float>& normals) {
        for (size_t i = 0; i + 2 < normals.size(); i += 3) {
            double x = normals[i], y = normals[i + 1], z = normals[i + 2];
            double length = std::sqrt(x * x + y * y + z * z);
            if (!(length > 0.0) || !std::isfinite(length)) continue;
            normals[i] = float(x / length);
            normals[i + 1] = float(y / length);
            normals[i + 2] = float(z / length);
        }
    }

    const KelFaceSetBuilder::Input& in_;
    uint32_t parts_;
    KelTriangleMesh& mesh_;
    int coordCount_ = 0;
    bool glyph_ = false;
    bool ccw_ = false;

    // A glyph's corners: their places in the coordinate index list.
    std::vector<int> corners_;
    int cornerCount_ = 0;
    std::vector<float> polygonNormals_;
    // Instead of polygonNormals_ from kPackedCorners corners on.
    std::vector<uint32_t> packedPolygonNormals_;
    bool packed_ = false;
    std::vector<int> contourSizes_;
    // The first corner of each kept polygon, once one is not three corners after the one
    // before (a mesh of triangles keeps none); the corner count (up to the next polygon's
    // first corner), the face number and the place in the index list are worked out too,
    // unless some polygon breaks the pattern.
    std::vector<int> polygons_;
    int polygonCount_ = 0;
    size_t reservedPolygons_ = 0;
    // Face numbers by polygon, once one is not the polygon's own number.
    std::vector<int> faceNumbers_;
    // Places in the coordinate index list by polygon, once one is not first corner plus
    // polygon number.
    std::vector<int> starts_;
    // The triangles the tessellator made, in polygon order; fans are not kept.
    std::vector<Triangle> tessellated_;
    size_t triangleCount_ = 0;
    std::vector<AddedVertex> added_;
    KelTessellator tessellator_;

    Attribute colors_;
    Attribute normals_;
    Attribute texCoords_;
    bool generatedNormals_ = false;
    std::vector<float> defaultTexCoords_;
};

}  // namespace

bool KelFaceSetBuilder::build(const Input& input, uint32_t parts, KelTriangleMesh& mesh) {
    try {
        Builder(input, parts, mesh).run();
        return true;
    } catch (const std::bad_alloc&) {
        mesh.clear();
        ZpLog::postWarn(kWarning, "Face set: no memory to split %zu index entries into triangles; nothing drawn",
                        input.coordIndex.size());
        return false;
    }
}
