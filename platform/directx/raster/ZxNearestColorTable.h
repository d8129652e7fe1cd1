#pragma once
// Maps colours to the nearest entry of a 256-colour palette through a 32x32x32 table, so
// that writing into palette-indexed targets costs one lookup.

#include "ZxRasterTypes.h"

#include <cstdint>
#include <vector>

class ZxNearestColorTable {
public:
    explicit ZxNearestColorTable(const ZxPaletteEntry* palette);

    uint8_t lookup(uint32_t red, uint32_t green, uint32_t blue) const
    {
        return table_[(red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3)];
    }

private:
    std::vector<uint8_t> table_;
};
