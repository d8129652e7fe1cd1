// Face sets and line sets built from random coordinates, index lists, flags and parts;
// every index the rebuild hands on must lie inside its array, and the picker and the
// collision test must cope with whatever came out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "KelDrawFlag.h"
#include "KelFacePicker.h"
#include "KelTestObjects.h"

using namespace keltest;

namespace {

// Mostly points of a small grid, so that vertices coincide and edges cross and overlap;
// now and then a value no world should hold.
float value(FuzzedDataProvider& in) {
    uint8_t kind = in.ConsumeIntegral<uint8_t>();
    // Steps of 0.25 from -4 to 4: kind 40 leaves 7, then -9, giving -2.25. An exhausted input
    // yields kind 0 and so -4.
    if (kind < 232) return float(int(kind % 33) - 16) * 0.25f;
    switch (kind) {
        case 232: return std::numeric_limits<float>::quiet_NaN();
        case 233: return std::numeric_limits<float>::infinity();
        case 234: return -std::numeric_limits<float>::infinity();
        case 235: return FLT_MAX;
        case 236: return -FLT_MAX;
        // Below the smallest normal float, so a subnormal.
        case 237: return FLT_MIN / 4;
        case 238: return 1e-7f;
        default: return in.ConsumeFloatingPoint<float>();
    }
}

std::vector<float> values(FuzzedDataProvider& in, int count, int width) {
    std::vector<float> out(size_t(count) * size_t(width));
    for (float& v : out) v = value(in);
    return out;
}

std::vector<int> indices(FuzzedDataProvider& in, int count) {
    std::vector<int> out(in.ConsumeIntegralInRange<size_t>(0, 200));
    // Reaches two below the first valid index and two past the last, so bad indices are common;
    // with a count of 0 none is valid.
    for (int& v : out) v = in.ConsumeIntegralInRange<int>(-2, count + 1);
    return out;
}

// Aborts instead of returning, so that libFuzzer keeps the input that broke the rule.
void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Walks the rebuilt list, in which each polyline is its length followed by that many indices. For
// 3 0 1 2 2 4 5, i goes 0, 4, 7 and two polylines are counted.
void checkLines(const KelLineSetBase& lines, int coordCount, int colourCount) {
    const std::vector<int>& list = lines.getPolylines();
    const std::vector<int>& colours = lines.getColorIndex();
    bool perVertex = lines.getDrawFlags() != 0;
    size_t i = 0;
    int polylines = 0;
    while (i < list.size()) {
        int m = list[i];
        // Must come before the index loops, which trust m to stay inside the list; testing m >= 2
        // first also keeps a negative m from turning into a huge size_t.
        require(m >= 2 && i + 1 + size_t(m) <= list.size(), "polyline length");
        for (int k = 1; k <= m; ++k) require(list[i + size_t(k)] >= 0 && list[i + size_t(k)] < coordCount, "polyline index");
        // Per-vertex colours use the same positions as the list, so the slot beside each length is
        // passed over.
        if (lines.getColors() && perVertex) {
            for (int k = 1; k <= m; ++k) require(colours[i + size_t(k)] >= 0 && colours[i + size_t(k)] < colourCount, "colour index");
        }
        i += 1 + size_t(m);
        ++polylines;
    }
    require(polylines == lines.getPolylineCount(), "polyline count");
    // Without per-vertex colour there is exactly one colour index for each polyline, in a list
    // without lengths.
    if (lines.getColors() && !perVertex) {
        require(colours.size() == size_t(polylines), "polyline colours");
        for (int c : colours) require(c >= 0 && c < colourCount, "polyline colour index");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The order of the draws below gives the input its meaning: moving one makes saved inputs
    // describe other shapes.
    FuzzedDataProvider in(data, size);
    int flags = in.ConsumeIntegral<uint8_t>() & 127;
    uint32_t parts = in.ConsumeIntegral<uint8_t>() & KelDrawFlag::parts;
    float crease = value(in);
    int coordCount = in.ConsumeIntegralInRange<int>(0, 40);
    // Up to two more than the points, or none at all, so the arrays seldom agree in length and an
    // index valid for one may be out of range for another.
    int normalCount = in.ConsumeIntegralInRange<int>(0, coordCount + 2);
    int colourCount = in.ConsumeIntegralInRange<int>(0, coordCount + 2);
    int texCount = in.ConsumeIntegralInRange<int>(0, coordCount + 2);
    std::vector<float> coordinates = values(in, coordCount, 3);
    std::vector<float> normals = values(in, normalCount, 3);
    std::vector<float> colours = values(in, colourCount, 3);
    std::vector<float> texCoords = values(in, texCount, 2);
    std::vector<int> coordIndex = indices(in, coordCount);
    std::vector<int> normalIndex = indices(in, normalCount);
    std::vector<int> colorIndex = indices(in, colourCount);
    std::vector<int> texCoordIndex = indices(in, texCount);

    Ref<TestFaceSet> faceSet(new TestFaceSet());
    give<KelCoordinateArray>(*faceSet, &KelFaceSetBase::setCoordinates, coordinates);
    give<KelNormalArray>(*faceSet, &KelFaceSetBase::setNormals, normals);
    give<KelColorArray>(*faceSet, &KelFaceSetBase::setColors, colours);
    give<KelTexCoordArray>(*faceSet, &KelFaceSetBase::setTexCoords, texCoords);
    faceSet->setCoordIndex(coordIndex.data(), int(coordIndex.size()));
    faceSet->setNormalIndex(normalIndex.data(), int(normalIndex.size()));
    faceSet->setColorIndex(colorIndex.data(), int(colorIndex.size()));
    faceSet->setTexCoordIndex(texCoordIndex.data(), int(texCoordIndex.size()));
    faceSet->setFlags(flags, 127);
    faceSet->setCreaseAngle(crease);
    faceSet->rebuild(parts);
    // An empty string means the mesh passed; otherwise it holds the message to print.
    std::string problem = checkMesh(faceSet->getMesh());
    require(problem.empty(), problem.c_str());

    KelFacePicker picker;
    float origin[3] = {value(in), value(in), value(in)};
    float direction[3] = {value(in), value(in), value(in)};
    float distance = value(in);
    // The result is not looked at, because a random ray may hit or miss; the hit details are asked
    // for either way.
    picker.intersect(faceSet.get(), origin, direction, &distance);
    float tex[2], normal[3];
    picker.getHitDetails(tex, normal);
    // Picking must leave the mesh as valid as the rebuild made it.
    require(checkMesh(faceSet->getMesh()).empty(), "mesh after picking");

    RecordingView view;
    // Each matrix element is either kept or replaced, so partly damaged transforms occur as well
    // as wholly random ones.
    for (float& m : view.model) m = in.ConsumeBool() ? value(in) : m;
    float low, high;
    faceSet->collide(&view, in.ConsumeIntegralInRange<int>(-1, 2), &low, &high, normal);

    // The line set reuses the face set's points, colours and their index lists, so one input tries
    // both rebuilds on the same data.
    Ref<TestLineSet> lines(new TestLineSet());
    give<KelCoordinateArray>(*lines, &KelLineSetBase::setCoordinates, coordinates);
    give<KelColorArray>(*lines, &KelLineSetBase::setColors, colours);
    lines->setCoordIndex(coordIndex.data(), int(coordIndex.size()));
    lines->setColorIndex(colorIndex.data(), int(colorIndex.size()));
    lines->setFlags(flags, KelLineSet::kColorPerVertex);
    lines->rebuild();
    checkLines(*lines, coordCount, colourCount);
    return 0;
}
