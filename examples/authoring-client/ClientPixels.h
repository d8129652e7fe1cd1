#pragma once
// What a window shows, read as a host reads it: the window's device context copied into a
// 32-bit DIB section. Finds the pixels of one strong primary colour and where they sit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZsWin32Types.h"

class ClientPixels {
public:
    enum class Hue { red, green, blue };
    struct Patch {
        int count = 0;
        // Mean position in client coordinates; meaningful when count > 0.
        double x = 0.0;
        double y = 0.0;
    };

    // The client area of window now; empty when it cannot be read.
    static ClientPixels read(HWND window);

    bool empty() const { return mPixels.empty(); }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // 0x00RRGGBB, rows top down.
    uint32_t at(int x, int y) const { return mPixels[static_cast<size_t>(y) * mWidth + x]; }
    // The pixels where hue is bright and at least twice each other component.
    Patch patch(Hue hue) const;
    // Writes the pixels as a binary PPM (P6) file; false when it cannot be written whole.
    bool writePpm(const std::string& path) const;

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint32_t> mPixels;
};
