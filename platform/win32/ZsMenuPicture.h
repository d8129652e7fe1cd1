#pragma once
// A popup menu drawn as a plain list: items top down in columns (an item with a column
// break starts the next column), checked items marked, and the same picture with each item
// highlighted, for a display that shows menus in a window of its own.
#include <cstdint>
#include <vector>

#include "ZsMenu.h"
#include "ZsWin32Types.h"

struct ZsMenuPicture {
    int width = 0;
    int height = 0;
    // 0x00RRGGBB, rows top down.
    std::vector<uint32_t> normal;
    std::vector<uint32_t> highlighted;
    // Each item's rectangle within the picture.
    std::vector<RECT> items;

    // A picture no larger than the screen, when one is given: a list that would not fit
    // as its column breaks have it is laid out again in columns as high as the screen,
    // and columns too wide for it cut their texts short, so that every item shows.
    static ZsMenuPicture draw(const std::vector<ZsMenuItem>& items, int screenWidth = 0, int screenHeight = 0);
    // The item under a point of the picture, -1 for none.
    int itemAt(int x, int y) const;
    // Where the picture goes for a menu tracked at (x, y) with flags: below and right of
    // the point, above it with TPM_BOTTOMALIGN, kept on a screen of the given size.
    POINT place(int x, int y, unsigned flags, int screenWidth, int screenHeight) const;
};
