#pragma once
// A line set that keeps its polylines and draws nothing.
#include "KelLineSetBase.h"

class KelNoRenderLineSet final : public KelLineSetBase {
public:
    void render(KelView*) override {}
};
