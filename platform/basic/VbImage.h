#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// An SFImage value: width, height, components (0 to 4) and width*height pixels of
// `components` bytes each, in row order. Copies share the pixel bytes; a write to a
// shared image copies them first, so one value never changes another.
//
// The pixel store grows with the pixels given: an image read from text holds what its
// text gave, never what its size merely declares. Pixels not given read as 0.
class VbImage {
public:
    // The largest image the player takes, in bytes and in pixels: twice the 2048 x
    // 2048 x 4 the renderer's textures hold, so any usable image fits with room over.
    static constexpr int64_t maxBytes = int64_t{2} * 2048 * 2048 * 4;
    static constexpr int64_t maxPixels = maxBytes;

    VbImage() = default;
    VbImage(int32_t width, int32_t height, int32_t components) { setValue(width, height, components); }

    // Whether an image of this size may be held: no negative size, sides within
    // int32, at most 4 components, at most maxPixels pixels and maxBytes bytes.
    static bool fits(int64_t width, int64_t height, int64_t components);

    // Sets the size and gives zeroed pixels. A size that does not fit is refused
    // (logged): the image becomes empty.
    bool setValue(int32_t width, int32_t height, int32_t components);
    // Sets the size with no pixels held yet; setPixel then grows the store as pixels
    // come. A size that does not fit is refused (logged): the image becomes empty.
    bool setSize(int32_t width, int32_t height, int32_t components);
    // Stores pixel index from an SFImage pixel word: the most significant of the
    // `components` low bytes first (0xRRGGBB for three). False out of range.
    bool setPixel(int32_t index, uint32_t value);
    // The pixel word of index, 0 out of range or not given.
    uint32_t getPixel(int32_t index) const;
    // Releases the pixels and makes the image 0 0 0.
    void clear();

    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    int32_t getComponents() const { return mComponents; }
    int32_t getNumPixels() const { return mWidth * mHeight; }
    // width*height*components bytes, or null for an empty image or one whose pixels
    // have not all been given.
    const uint8_t* getPixels() const;
    // Writable bytes (unshared, and completed with zeros first), or null for an
    // empty image.
    uint8_t* editPixels();
    int32_t getNumBytes() const { return mWidth * mHeight * mComponents; }
    // The bytes the store holds so far: getNumBytes() once every pixel was given.
    int32_t getNumStoredBytes() const { return mPixels ? static_cast<int32_t>(mPixels->size()) : 0; }

    // Same size and same pixels.
    bool operator==(const VbImage& other) const;

private:
    bool refuse(int32_t width, int32_t height, int32_t components);
    void unshare();

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mComponents = 0;
    std::shared_ptr<std::vector<uint8_t>> mPixels;
};
