/*
 * Implements the stubs that act on a view. The geometry stubs announce their draw state with
 * prepareDraw and then hand themselves to the matching draw call. Material, fog and background
 * instead write chosen values into the view, where the next draws find them.
 */
#include "KelViewTestObjects.h"

#include "KelD3DView.h"
#include "KelDrawFlag.h"
#include "KelFloatArray.h"

namespace d3dtest {

void StubFaceSet::render(KelView* view) {
    // Has to come first: the draw word and flags read below are taken after the rebuild.
    update(KelDrawFlag::parts);
    view->prepareDraw(getDrawWord(), 255);
    view->drawFaceSet(getDrawFlags(), this);
}

StubFaceSet* makeFaceSet(const std::vector<float>& xyz, const std::vector<int>& index, int flags) {
    auto* faceSet = new StubFaceSet();
    auto* coordinates = new KelCoordinateArray();
    coordinates->setData(xyz.data(), int(xyz.size() / 3));
    faceSet->setCoordinates(coordinates);
    // Drops the reference from new, leaving the array to the face set.
    coordinates->release();
    faceSet->setCoordIndex(index.data(), int(index.size()));
    faceSet->setFlags(flags, 0xff);
    return faceSet;
}

void StubLineSet::render(KelView* view) {
    if (!rebuild()) return;
    // Colours add bit 0x4 to the first argument and change the second from 0x11 to 1.
    view->prepareDraw(getColors() ? 0x24 : 0x20, getColors() ? 1 : 0x11);
    view->drawLineSet(getDrawFlags(), this);
}

void StubPointSet::render(KelView* view) {
    view->prepareDraw(colors.empty() ? 0x20 : 0x24, colors.empty() ? 0x11 : 1);
    view->drawPointSet(0, this);
}

void StubMaterial::apply(KelView* view, int key, int) {
    // Key 0 leaves the view untouched.
    if (key == 0) return;
    if (auto* d3d = dynamic_cast<KelD3DView*>(view)) d3d->getMaterialBlock() = block;
    view->setMaterialFlags(uint32_t(key));
    view->setLightingValue(1);
}

void StubFog::setColor(const float* rgb) {
    for (int i = 0; i < 3; ++i) color[i] = rgb[i];
}

void StubFog::attach(KelView* view) {
    // A range of 0 still sets the fog on the view, but inactive.
    active = range > 0.0f;
    view->setFog(this);
}

void StubFog::detach(KelView* view) { view->setFog(nullptr); }

void StubBackground::render(KelView* view) {
    auto* d3d = dynamic_cast<KelD3DView*>(view);
    if (!d3d) return;
    seenProjections.emplace_back(d3d->getProjection(), d3d->getProjection() + 16);
    d3d->setBackgroundProjection(d3d->getProjection());
    // As the back-end's background does, each face set with its material (here the default).
    view->setMaterial(nullptr);
    if (faceSet) faceSet->render(view);
}

}  // namespace d3dtest
