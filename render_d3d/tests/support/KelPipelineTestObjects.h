#pragma once
// Small stand-ins for the render view's tests: a sink that records what reaches the
// device, a light that carries chosen eye-space terms, and face-set meshes built by hand.
#include <cstdint>
#include <vector>

#include "KelEyeSpaceLight.h"
#include "KelPrimitiveSink.h"
#include "KelTriangleMesh.h"

namespace d3dtest {

struct DrawCall {
    int kind;
    int count;
    // The vertices as they were when drawn.
    std::vector<KelLitVertex> vertices;
};

class RecordingSink : public KelPrimitiveSink {
public:
    std::vector<DrawCall> draws;
    std::vector<std::vector<uint8_t>> patterns;
    // Keep only the counts of very large draws.
    bool keepVertices = true;

    void drawPrimitive(int kind, int count, const KelLitVertex* vertices) override;
    void setStipplePattern(const uint8_t* pattern) override;
};

// A light whose eye-space terms the test writes directly.
class StubLight : public KelEyeSpaceLight {
public:
    KelLightTerms& terms() { return terms_; }

    void setType(int) override {}
    void setIntensity(float) override {}
    void setColor(const float*) override {}
    void setDirection(const float*) override {}
    void setLocation(const float*) override {}
    void setCutOffAngle(float) override {}
    void setRadius(float) override {}
    void setAmbientIntensity(float) override {}
    void setBeamWidth(float) override {}
    void setAttenuation(const float*) override {}
    void enable(KelView*) override {}
    void disable(KelView*) override {}
};

// White light terms (ambient 0) towards the unit direction dx, dy, dz (towards the light).
KelLightTerms directional(float dx, float dy, float dz);
// White point light at x, y, z with this radius and attenuation (a0, a1, a2).
KelLightTerms point(float x, float y, float z, float radius = 100.0f, float a0 = 1.0f, float a1 = 0.0f,
                    float a2 = 0.0f);

// One triangle per three coordinates given, index groups of stride 4 (0, 1, 2, -1).
KelTriangleMesh triangles(const std::vector<float>& coordinates);
// n copies of one triangle in the plane z = 0, counter-clockwise seen from +z.
KelTriangleMesh manyTriangles(int n);

// Channels of a packed colour.
inline int alphaOf(uint32_t c) { return int(c >> 24); }
inline int redOf(uint32_t c) { return int((c >> 16) & 0xff); }
inline int greenOf(uint32_t c) { return int((c >> 8) & 0xff); }
inline int blueOf(uint32_t c) { return int(c & 0xff); }

}  // namespace d3dtest
