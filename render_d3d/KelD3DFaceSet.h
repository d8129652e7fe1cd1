#pragma once
// A face set of this back-end: the utility base keeps and triangulates it; drawing builds
// only the parts the current material and primitive state use, and hands them to the view.
#include "KelFaceSetBase.h"

class KelD3DFaceSet : public KelFaceSetBase {
public:
    KelD3DFaceSet() = default;

    // Draws nothing on another back-end's view or under a material that cannot show.
    void render(KelView* view) override;
};
