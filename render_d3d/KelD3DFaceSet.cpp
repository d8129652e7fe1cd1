#include "KelD3DFaceSet.h"

#include "KelD3DView.h"
#include "KelDrawFlag.h"

namespace {

// Draw-flag bits each combination of the primitive state's texturing, lighting and colour
// modulation bits removes: texture coordinates need texturing, normals lighting, colours
// (either binding) modulation.
constexpr uint32_t kRemoved[8] = {0xF, 0xE, 0xD, 0xC, 0x3, 0x2, 0x1, 0x0};

}  // namespace

void KelD3DFaceSet::render(KelView* view) {
    auto* d3d = dynamic_cast<KelD3DView*>(view);
    if (!d3d || !d3d->isMaterialVisible()) return;
    setRebuildMask(255);
    const uint32_t word = getDrawWord();
    d3d->prepareDraw(word, 255);
    setAlpha(d3d->getCurrentAlpha());
    const uint32_t needs = d3d->getDrawMask(word);
    const uint32_t required = word & needs & KelDrawFlag::parts;
    update(required);
    d3d->drawFaceSet(getDrawFlags() & ~kRemoved[needs & 7], this);
}
