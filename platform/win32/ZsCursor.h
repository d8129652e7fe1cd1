#pragma once
// Cursors: the pictures of cursor resources and of CreateCursor, and the system's own
// cursors, which carry only their number (the display draws those its own way).
#include <cstdint>
#include <memory>
#include <vector>

#include "ZsWin32Types.h"

class ZsCursor {
public:
    // The resource or system number; 0 for a cursor made by CreateCursor.
    int id = 0;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    // 0xAARRGGBB, rows top down; empty for a system cursor.
    std::vector<uint32_t> pixels;
    // Unique among all cursors ever made, so a display may keep what it built from one.
    uint64_t serial = 0;

    bool isSystem() const { return pixels.empty(); }

    // The cursor a handle stands for; null for none.
    static std::shared_ptr<const ZsCursor> of(HCURSOR cursor);
    // Reads a cursor resource: the hot spot's x and y as little-endian 16-bit words, then a
    // PNG. Null when it is short or the picture does not decode.
    static std::shared_ptr<ZsCursor> fromResource(int id, const unsigned char* data, size_t size);
};
