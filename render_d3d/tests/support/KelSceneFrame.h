#pragma once
// One frame built from the back-end's own render objects: a background colour with a
// textured sky face, a lit textured box under a directional and a point light, linear fog
// and a row of glyph bitmaps. Frame tests draw it into a window of any display.
#include <cstdint>
#include <vector>

class KelD3DBackground;
class KelD3DBitmap;
class KelD3DFaceSet;
class KelD3DFog;
class KelD3DLight;
class KelD3DMaterial;
class KelD3DTexture;
class KelD3DView;

namespace d3dtest {

class KelSceneFrame {
public:
    static constexpr int kGlyphs = 4;

    KelSceneFrame();
    ~KelSceneFrame();
    KelSceneFrame(const KelSceneFrame&) = delete;
    KelSceneFrame& operator=(const KelSceneFrame&) = delete;

    // The view must have been set up for its window; the frame ends presented.
    bool draw(KelD3DView* view);

private:
    KelD3DTexture* skyTexture_;
    KelD3DTexture* boxTexture_;
    KelD3DMaterial* skyMaterial_;
    KelD3DMaterial* boxMaterial_;
    KelD3DMaterial* textMaterial_;
    KelD3DFaceSet* sky_;
    KelD3DFaceSet* box_;
    KelD3DBackground* background_;
    KelD3DLight* sun_;
    KelD3DLight* lamp_;
    KelD3DFog* fog_;
    KelD3DBitmap* glyphs_[kGlyphs];
};

}  // namespace d3dtest
