#pragma once
// The render states the rasterizer knows, with DirectX 5's defaults. Setting only records the
// value and marks the block changed; derived state is rebuilt once before the next draw.

#include "ZxRasterTypes.h"

#include <array>
#include <cstdint>

class ZxRenderStateBlock {
public:
    ZxRenderStateBlock();

    // False (logged, nothing changed) for a state or value the rasterizer does not take.
    bool set(uint32_t state, uint32_t value);
    // False for an unknown state; value is then left alone.
    bool get(uint32_t state, uint32_t& value) const;
    // The stored value; 0 for an unknown state.
    uint32_t value(uint32_t state) const;
    float floatValue(uint32_t state) const;
    bool flag(uint32_t state) const { return value(state) != 0; }

    static bool isKnown(uint32_t state);
    static bool accepts(uint32_t state, uint32_t value);

    bool changed() const { return changed_; }
    void clearChanged() { changed_ = false; }

private:
    std::array<uint32_t, ZxState::Count> values_{};
    bool changed_ = true;
};
