/*
 * Holds one coordinate array and one colour array through kelHold, so setting a new one replaces
 * the old. clear swaps both for null, and the destructor relies on it to end the holds.
 */
#pragma once
// A point set that holds its arrays and draws nothing.
#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelPointSet.h"

class KelNoRenderPointSet final : public KelPointSet {
public:
    ~KelNoRenderPointSet() override { clear(); }

    void clear() override {
        kelHold<KelCoordinates>(coordinates_, nullptr);
        kelHold<KelColors>(colors_, nullptr);
    }
    void setCoordinates(KelCoordinates* coordinates) override { kelHold(coordinates_, coordinates); }
    void setColors(KelColors* colors) override { kelHold(colors_, colors); }
    void render(KelView*) override {}

private:
    KelCoordinates* coordinates_ = nullptr;
    KelColors* colors_ = nullptr;
};
