#include "VbImage.h"

#include "ZpLog.h"

#include <cstring>
#include <limits>

bool VbImage::setValue(int32_t width, int32_t height, int32_t components)
{
    const int64_t bytes = static_cast<int64_t>(width) * height * components;
    if (width < 0 || height < 0 || components < 0 || components > 4 ||
        bytes > std::numeric_limits<int32_t>::max() ||
        static_cast<int64_t>(width) * height > std::numeric_limits<int32_t>::max()) {
        ZpLog::postError(0xc0000004u, "SFImage %d x %d x %d refused: bad or too large a size",
                         width, height, components);
        clear();
        return false;
    }
    mWidth = width;
    mHeight = height;
    mComponents = components;
    if (bytes > 0)
        mPixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(bytes), 0);
    else
        mPixels.reset();
    return true;
}

bool VbImage::setPixel(int32_t index, uint32_t value)
{
    if (index < 0 || index >= getNumPixels() || mComponents == 0)
        return false;
    unshare();
    uint8_t* p = mPixels->data() + static_cast<size_t>(index) * static_cast<size_t>(mComponents);
    for (int32_t c = 0; c < mComponents; ++c)
        p[c] = static_cast<uint8_t>(value >> (8 * (mComponents - 1 - c)));
    return true;
}

uint32_t VbImage::getPixel(int32_t index) const
{
    if (index < 0 || index >= getNumPixels() || mComponents == 0)
        return 0;
    const uint8_t* p = mPixels->data() + static_cast<size_t>(index) * static_cast<size_t>(mComponents);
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
    return mPixels ? mPixels->data() : nullptr;
}

uint8_t* VbImage::editPixels()
{
    if (!mPixels)
        return nullptr;
    unshare();
    return mPixels->data();
}

void VbImage::unshare()
{
    if (mPixels && mPixels.use_count() > 1)
        mPixels = std::make_shared<std::vector<uint8_t>>(*mPixels);
}

bool VbImage::operator==(const VbImage& other) const
{
    if (mWidth != other.mWidth || mHeight != other.mHeight || mComponents != other.mComponents)
        return false;
    if (mPixels == other.mPixels)
        return true;
    if (!mPixels || !other.mPixels)
        return getNumBytes() == 0;
    return *mPixels == *other.mPixels;
}
