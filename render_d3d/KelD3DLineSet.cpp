/*
 * Draws a line set unlit through the view and notes its longest polyline whenever the set was
 * dirty before the rebuild.
 */
#include "KelD3DLineSet.h"

#include "KelD3DView.h"

void KelD3DLineSet::render(KelView* view) {
    auto* d3d = dynamic_cast<KelD3DView*>(view);
    if (!d3d || !d3d->isMaterialVisible()) return;
    const bool wasDirty = isDirty();
    if (!rebuild()) return;
    if (wasDirty) {
        const std::vector<int>& list = getPolylines();
        longestPolyline_ = -1;
        // Each count precedes that many entries: 3,a,b,c,2,d,e is read at 0 and 4, giving 3.
        for (size_t i = 0; i < list.size(); i += size_t(list[i]) + 1)
            if (list[i] > longestPolyline_) longestPolyline_ = list[i];
    }
    // With colours only the alpha comes from the material; without, its unlit colour.
    if (getColors())
        d3d->prepareDraw(0x24, 1);
    else
        d3d->prepareDraw(0x20, 0x11);
    d3d->drawLineSet(getDrawFlags(), this);
}
