/*
 * Converts between packed 32-bit pixel words and PNG files through libpng's simplified API.
 * Pictures enter from raw rows or from a file and leave as RGB files. In each direction the pixel
 * array must hold exactly width times height words, because rows carry no padding.
 */
#include "PngImage.h"

#include <png.h>

#include <cstring>

// Copies row by row because the source pitch may exceed width * 4. The signed pitch also permits
// bottom-up rows, with pixels pointing at the first row to copy. The top byte is kept as it is.
PngImage PngImage::fromPixels(const void* pixels, uint32_t width, uint32_t height, ptrdiff_t pitch)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&image.pixels[size_t(y) * width], static_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * pitch, size_t(width) * 4);
    return image;
}

bool PngImage::read(const std::string& path, PngImage& image, std::string& error)
{
    png_image png;
    // libpng requires the structure zeroed and the version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = png.message;
        return false;
    }
    // Must be set after the header is read, which fills in the file's own format, and before the
    // pixels are. On a little-endian machine B, G, R, A bytes form 0xAARRGGBB words.
    png.format = PNG_FORMAT_BGRA;
    // Decoding into a local vector leaves the caller's image unchanged when the read fails.
    std::vector<uint32_t> pixels(size_t(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    image.width = png.width;
    image.height = png.height;
    image.pixels = std::move(pixels);
    for (uint32_t& p : image.pixels)
        p &= 0x00FFFFFFu;
    return true;
}

bool PngImage::write(const std::string& path, std::string& error) const
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> opaque(pixels);
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    // Store as RGB: opaque images need no alpha channel.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    // Shifts pick out the channels, so the R, G, B byte order does not depend on the machine's
    // endianness.
    for (size_t i = 0; i < opaque.size(); ++i) {
        rgb[i * 3] = uint8_t(opaque[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(opaque[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(opaque[i]);
    }
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = png.message;
        return false;
    }
    return true;
}
