#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// An SFImage value: width, height, components (0 to 4) and width*height pixels of
// `components` bytes each, in row order. Copies share the pixel bytes; a write to a
// shared image copies them first, so one value never changes another.
class VbImage {
public:
    VbImage() = default;
    VbImage(int32_t width, int32_t height, int32_t components) { setValue(width, height, components); }

    // Sets the size and gives zeroed pixels. A negative size, more than 4 components
    // or an image too large to hold is refused (logged): the image becomes empty.
    bool setValue(int32_t width, int32_t height, int32_t components);
    // Stores pixel index from an SFImage pixel word: the most significant of the
    // `components` low bytes first (0xRRGGBB for three). False out of range.
    bool setPixel(int32_t index, uint32_t value);
    // The pixel word of index, 0 out of range.
    uint32_t getPixel(int32_t index) const;
    // Releases the pixels and makes the image 0 0 0.
    void clear();

    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    int32_t getComponents() const { return mComponents; }
    int32_t getNumPixels() const { return mWidth * mHeight; }
    // width*height*components bytes, or null for an empty image.
    const uint8_t* getPixels() const;
    // Writable bytes (unshared first), or null for an empty image.
    uint8_t* editPixels();
    int32_t getNumBytes() const { return mWidth * mHeight * mComponents; }

    // Same size and same bytes.
    bool operator==(const VbImage& other) const;

private:
    void unshare();

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mComponents = 0;
    std::shared_ptr<std::vector<uint8_t>> mPixels;
};
