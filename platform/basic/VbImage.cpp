/*
 * Keeps an image's declared size apart from the bytes stored for it, which sit behind a pointer
 * that copies of the image share. Sizing passes through fits first, and a refusal leaves the image
 * empty. Writers make the store private before touching it. Readers cope with a store shorter than
 * the declared size, while the bounds checks keep it from ever growing longer.
 */
#include "VbImage.h"

#include "ZpLog.h"

#include <algorithm>
#include <limits>

bool VbImage::fits(int64_t width, int64_t height, int64_t components)
{
    constexpr int64_t int32Max = std::numeric_limits<int32_t>::max();
    // Capping both sides first keeps width * height within int64 in the product below.
    if (width < 0 || height < 0 || components < 0 || components > 4 || width > int32Max || height > int32Max)
        return false;
    const int64_t pixels = width * height;
    // Pixels have a limit of their own because with 0 components the byte product is 0 whatever
    // the sides are. 4096 x 2048 x 4 comes to exactly maxBytes and fits; 4096 x 4096 x 4 does not.
    return pixels <= maxPixels && pixels * components <= maxBytes;
}

bool VbImage::refuse(int32_t width, int32_t height, int32_t components)
{
    ZpLog::postError(0xc0000004u, "SFImage %d x %d x %d refused: bad or too large a size (at most %lld bytes)",
                     width, height, components, static_cast<long long>(maxBytes));
    clear();
    return false;
}

bool VbImage::setValue(int32_t width, int32_t height, int32_t components)
{
    if (!setSize(width, height, components))
        return false;
    // A size of zero bytes keeps the null store that setSize left.
    if (getNumBytes() > 0)
        mPixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(getNumBytes()), 0);
    return true;
}

bool VbImage::setSize(int32_t width, int32_t height, int32_t components)
{
    if (!fits(width, height, components))
        return refuse(width, height, components);
    mWidth = width;
    mHeight = height;
    mComponents = components;
    // Drops only this image's share; other copies keep their bytes.
    mPixels.reset();
    return true;
}

bool VbImage::setPixel(int32_t index, uint32_t value)
{
    if (index < 0 || index >= getNumPixels() || mComponents == 0)
        return false;
    if (!mPixels)
        mPixels = std::make_shared<std::vector<uint8_t>>();
    unshare();
    const size_t components = static_cast<size_t>(mComponents);
    // One past the pixel's last byte: index 2 with 3 components gives 9, so the store grows to 9
    // bytes and skipped pixels are filled with zeros.
    const size_t end = (static_cast<size_t>(index) + 1) * components;
    std::vector<uint8_t>& store = *mPixels;
    if (end > store.size()) {
        // Doubling keeps pixel-by-pixel reading linear; never beyond the image.
        if (end > store.capacity())
            store.reserve(std::min(std::max(end, store.capacity() * 2), static_cast<size_t>(getNumBytes())));
        store.resize(end, 0);
    }
    uint8_t* p = store.data() + static_cast<size_t>(index) * components;
    // For three components the shifts are 16, 8 and 0, so 0x112233 is stored as 0x11, 0x22, 0x33.
    for (int32_t c = 0; c < mComponents; ++c)
        p[c] = static_cast<uint8_t>(value >> (8 * (mComponents - 1 - c)));
    return true;
}

uint32_t VbImage::getPixel(int32_t index) const
{
    if (index < 0 || index >= getNumPixels() || mComponents == 0 || !mPixels)
        return 0;
    const size_t start = static_cast<size_t>(index) * static_cast<size_t>(mComponents);
    // The store always holds whole pixels, so a start inside it means all the pixel's components
    // are there.
    if (start >= mPixels->size())
        return 0;
    const uint8_t* p = mPixels->data() + start;
    uint32_t value = 0;
    for (int32_t c = 0; c < mComponents; ++c)
        value = (value << 8) | p[c];
    return value;
}

void VbImage::clear()
{
    mWidth = 0;
    mHeight = 0;
    mComponents = 0;
    mPixels.reset();
}

const uint8_t* VbImage::getPixels() const
{
    if (!mPixels || getNumStoredBytes() < getNumBytes())
        return nullptr;
    return mPixels->data();
}

uint8_t* VbImage::editPixels()
{
    if (getNumBytes() == 0)
        return nullptr;
    if (!mPixels)
        mPixels = std::make_shared<std::vector<uint8_t>>();
    unshare();
    mPixels->resize(static_cast<size_t>(getNumBytes()), 0);
    return mPixels->data();
}

void VbImage::unshare()
{
    // Repointing mPixels at a duplicate leaves the old bytes untouched for the other holders.
    if (mPixels && mPixels.use_count() > 1)
        mPixels = std::make_shared<std::vector<uint8_t>>(*mPixels);
}

bool VbImage::operator==(const VbImage& other) const
{
    if (mWidth != other.mWidth || mHeight != other.mHeight || mComponents != other.mComponents)
        return false;
    // Also covers two images that both have no store.
    if (mPixels == other.mPixels)
        return true;
    // Pixels not given are 0, so a shorter store equals a longer one whose extra
    // bytes are all 0.
    static const std::vector<uint8_t> none;
    const std::vector<uint8_t>& a = mPixels ? *mPixels : none;
    const std::vector<uint8_t>& b = other.mPixels ? *other.mPixels : none;
    const std::vector<uint8_t>& shorter = a.size() <= b.size() ? a : b;
    const std::vector<uint8_t>& longer = a.size() <= b.size() ? b : a;
    if (!std::equal(shorter.begin(), shorter.end(), longer.begin()))
        return false;
    return std::all_of(longer.begin() + static_cast<ptrdiff_t>(shorter.size()), longer.end(),
                       [](uint8_t byte) { return byte == 0; });
}
