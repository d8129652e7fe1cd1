#pragma once
// An XRGB8888 image (0x00RRGGBB words, rows packed) read from and written to PNG files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    // From rows of 32-bit XRGB words, pitch in bytes.
    static PngImage fromPixels(const void* pixels, uint32_t width, uint32_t height, ptrdiff_t pitch);
    // False (with the reason in error) when the file cannot be read as a PNG.
    static bool read(const std::string& path, PngImage& image, std::string& error);
    // Writes an opaque RGB PNG; false with the reason in error.
    bool write(const std::string& path, std::string& error) const;
};
