#pragma once
// A face set that builds, picks and collides as every face set does and draws nothing.
#include "KelFaceSetBase.h"

class KelNoRenderFaceSet final : public KelFaceSetBase {
public:
    void render(KelView*) override {}
};
