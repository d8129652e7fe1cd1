/*
 * Copies a window's client area into memory once, then answers questions from that copy. read
 * fills the size and pixels together only after the blit succeeded, so a failure at any step
 * leaves an empty object; patch then finds no pixels and writePpm refuses to write.
 */
#include "ClientPixels.h"

#include <cstdio>
#include <cstring>

#include "ZsWin32.h"

ClientPixels ClientPixels::read(HWND window) {
    ClientPixels out;
    RECT client{};
    if (!window || !GetClientRect(window, &client)) return out;
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return out;
    HDC screen = GetDC(window);
    if (!screen) return out;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (bitmap && bits) {
        HGDIOBJ was = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY)) {
            out.mWidth = width;
            out.mHeight = height;
            out.mPixels.resize(static_cast<size_t>(width) * height);
            // Rows of 32-bit pixels need no padding, so the whole bitmap is one contiguous block.
            std::memcpy(out.mPixels.data(), bits, out.mPixels.size() * sizeof(uint32_t));
            // The top byte of a BI_RGB pixel is unused and may hold anything; clearing it gives
            // the 0x00RRGGBB that at promises.
            for (uint32_t& pixel : out.mPixels) pixel &= 0x00ffffffu;
        }
        // The old bitmap goes back first, since a bitmap must not be deleted while it is selected
        // into a device context.
        SelectObject(memory, was);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(window, screen);
    return out;
}

ClientPixels::Patch ClientPixels::patch(Hue hue) const {
    Patch out;
    double sumX = 0.0, sumY = 0.0;
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            uint32_t pixel = at(x, y);
            int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
            int main = hue == Hue::red ? r : hue == Hue::green ? g : b;
            int other1 = hue == Hue::red ? g : r;
            int other2 = hue == Hue::blue ? g : b;
            // For red, (200, 90, 100) counts because 200 reaches both 180 and 200, while (200,
            // 101, 0) fails against 202. The floor of 96 drops dark pixels, black included, which
            // would pass the ratio test as 0 against 0.
            if (main < 96 || main < 2 * other1 || main < 2 * other2) continue;
            ++out.count;
            sumX += x;
            sumY += y;
        }
    }
    if (out.count > 0) {
        out.x = sumX / out.count;
        out.y = sumY / out.count;
    }
    return out;
}

bool ClientPixels::writePpm(const std::string& path) const {
    if (empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fprintf(file, "P6\n%d %d\n255\n", mWidth, mHeight) > 0;
    std::vector<unsigned char> row(static_cast<size_t>(mWidth) * 3);
    for (int y = 0; y < mHeight && written; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            uint32_t pixel = at(x, y);
            row[x * 3] = (pixel >> 16) & 0xff;
            row[x * 3 + 1] = (pixel >> 8) & 0xff;
            row[x * 3 + 2] = pixel & 0xff;
        }
        written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    // fclose comes first so that the file is closed even after a failed write, and its result
    // counts because buffered data may only reach the disk there.
    return std::fclose(file) == 0 && written;
}
