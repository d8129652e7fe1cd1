/*
 * Backs the tests with a consistency check for triangle meshes, small geometry helpers and objects
 * that record calls. checkMesh goes through the coordinate list, then the attributes the draw
 * flags name, and stops at the first fault. RecordingView and RecordingMaterial work as a pair:
 * apply reports the loaded bits back to the view, and the next apply depends on them. LogCapture
 * installs its own log as the global one and collects the lines.
 */
#include "KelTestObjects.h"

#include <cstring>

#include "KelDrawFlag.h"

namespace keltest {

namespace {
// Describes the first entry out of range, such as "normal entry 4 = 9 outside 8", or returns an
// empty string. Without allowSeparator a -1 is a fault like any other negative.
std::string checkList(const char* name, std::span<const int> list, size_t valueCount, bool allowSeparator) {
    for (size_t i = 0; i < list.size(); ++i) {
        int v = list[i];
        if (allowSeparator && v == -1) continue;
        if (v < 0 || size_t(v) >= valueCount) {
            return std::string(name) + " entry " + std::to_string(i) + " = " + std::to_string(v) + " outside " +
                   std::to_string(valueCount);
        }
    }
    return {};
}
}  // namespace

std::string checkMesh(const KelTriangleMesh& mesh) {
    size_t n = size_t(mesh.triangleCount);
    size_t stride = size_t(mesh.stride);
    const std::span<const int> triangles = mesh.coordIndices();
    // Must come first: the loop below reads n * stride entries without checking the length again.
    if (triangles.size() != n * stride) return "coordinate index list of the wrong length";
    for (size_t t = 0; t < n; ++t) {
        for (size_t k = 0; k < 3; ++k) {
            int v = triangles[t * stride + k];
            // Points are flat x, y, z triples: with 24 floats, index 7 starts at 21 and fits,
            // index 8 starts at 24 and does not.
            if (v < 0 || size_t(v) * 3 >= mesh.points().size()) return "coordinate index outside the array";
        }
        if (stride == 4 && triangles[t * 4 + 3] >= 0) return "separator missing";
    }
    struct Kind {
        const char* name;
        uint32_t present, perCorner;
        std::span<const int> list;
        const std::vector<float>& values;
        size_t width;
    };
    // Texture coordinates name the same bit twice, so when present they always count as per
    // corner.
    const Kind kinds[] = {
        {"normal", KelDrawFlag::normals, KelDrawFlag::normalsPerCorner, mesh.normalIndices(), mesh.normals, 3},
        {"colour", KelDrawFlag::colors, KelDrawFlag::colorsPerCorner, mesh.colorIndices(), mesh.colors, 3},
        {"texture coordinate", KelDrawFlag::texCoords, KelDrawFlag::texCoords, mesh.texCoordIndices(), mesh.texCoords, 2},
    };
    for (const Kind& k : kinds) {
        if (!(mesh.drawFlags & k.present)) continue;
        // Packed normals hold one entry per corner and take no index list, so 4 triangles need 12.
        if (k.present == KelDrawFlag::normals && !mesh.cornerNormals.empty()) {
            if (!(mesh.drawFlags & k.perCorner)) return "packed normals bound per triangle";
            if (mesh.cornerNormals.size() != n * 3) return "packed normals of the wrong count";
            if (!mesh.normals.empty() || !mesh.normalIndices().empty()) return "packed normals beside a list";
            continue;
        }
        size_t count = k.values.size() / k.width;
        bool perCorner = (mesh.drawFlags & k.perCorner) != 0;
        // At stride 3 the coordinate indices select the attribute's values too, so a triangle
        // using point 7 needs at least 8 of them.
        if (stride == 3) {
            if (!perCorner) return std::string(k.name) + " bound per triangle at stride 3";
            std::string e = checkList(k.name, triangles, count, false);
            if (!e.empty()) return e;
            continue;
        }
        // Two triangles need 8 entries when bound per corner, separators included, or 2 when bound
        // per triangle. Separators are told by position (3, 7, ...) and their value is not looked
        // at.
        size_t expected = perCorner ? n * 4 : n;
        if (k.list.size() != expected) return std::string(k.name) + " index list of the wrong length";
        for (size_t i = 0; i < k.list.size(); ++i) {
            bool separator = perCorner && i % 4 == 3;
            int v = k.list[i];
            if (separator) continue;
            if (v < 0 || size_t(v) >= count) return std::string(k.name) + " index outside the array";
        }
    }
    return {};
}

Ref<TestFaceSet> makeFaceSet(const std::vector<float>& coordinates, const std::vector<int>& coordIndex, int flags) {
    Ref<TestFaceSet> faceSet(new TestFaceSet());
    give<KelCoordinateArray>(*faceSet, &KelFaceSetBase::setCoordinates, coordinates);
    faceSet->setCoordIndex(coordIndex.data(), int(coordIndex.size()));
    faceSet->setFlags(flags, ~0);
    return faceSet;
}

ZptVec3f corner(const KelTriangleMesh& mesh, int t, int k) {
    // With stride 4, corner 1 of triangle 2 is entry 9; if that holds 5, the point starts at float
    // 15. Nothing is range checked, so the mesh must be valid.
    return ZptVec3f(&mesh.points()[size_t(mesh.coordIndices()[size_t(t * mesh.stride + k)]) * 3]);
}

ZptVec3f triangleCross(const KelTriangleMesh& mesh, int t) {
    ZptVec3f a = corner(mesh, t, 0);
    // Swapping two corners flips the sign, so the result shows the winding: (0,0,0), (1,0,0),
    // (0,1,0) gives (0,0,1). A degenerate triangle gives zero.
    return (corner(mesh, t, 1) - a).cross(corner(mesh, t, 2) - a);
}

RecordingView::RecordingView() {
    // Elements 0, 5, 10 and 15 are the diagonal, so the model matrix starts as identity.
    for (int i = 0; i < 16; ++i) model[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

int RecordingView::setViewport(int width, int height, int x, int y) {
    setViewportSize(width, height, x, y);
    return 0;
}

bool RecordingView::setMatrix(const float* matrix) {
    // Copies all 16 floats, so the caller's matrix need not outlive the call.
    std::memcpy(model, matrix, sizeof model);
    return true;
}

uint32_t RecordingView::setPrimitiveState(uint32_t state, const void*) {
    primitiveStates.push_back(state);
    primitiveState_ = state;
    return state;
}

int RecordingMaterial::getKey(uint8_t texturesOff, uint8_t bothFlags) {
    keyQueries.emplace_back(texturesOff, bothFlags);
    // Any nonzero texturesOff counts: 0x80 with bothFlags 1 selects entry 2.
    return keys[situation(texturesOff, bothFlags)];
}

int RecordingMaterial::getStateMask(uint8_t texturesOff, uint8_t bothFlags) {
    return stateMasks[situation(texturesOff, bothFlags)];
}

void RecordingMaterial::apply(KelView* view, int key, int flags) {
    applied.emplace_back(key, flags);
    // Without this report the view would ask for the same bits on the next apply. A key of 0 is
    // recorded above but loads nothing.
    if (recordFlags && key) view->setMaterialFlags(uint32_t(key));
}

// The log keeps a pointer to this object, and the global log points at log_, so the capture must
// stay in place. A later capture takes over the global log.
LogCapture::LogCapture() : log_("keltest", &LogCapture::receive, this) { ZpLog::theLog.store(&log_); }

LogCapture::~LogCapture() = default;

void LogCapture::receive(void* self, ZpLevel, const char* text) { static_cast<LogCapture*>(self)->lines_.emplace_back(text); }

// Searches line by line, so a piece spanning two messages is not found.
bool LogCapture::contains(const std::string& piece) const {
    for (const auto& line : lines_) {
        if (line.find(piece) != std::string::npos) return true;
    }
    return false;
}

}  // namespace keltest
