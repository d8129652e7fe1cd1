/*
 * Keeps elements as raw bytes in one malloc block, moved with realloc and memmove, which is why
 * they must be trivially copyable. Growth goes through reserve, which changes the capacity but not
 * the count; callers raise the count afterwards, so a throw there leaves the array as it was.
 * Bytes between count and capacity may be stale and are zeroed when they come into use. Growing
 * may move the block, so element addresses last only until then.
 */
#include "VbArrayBase.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

// An element size below 1 becomes 1, which keeps the division in reserve valid.
VbArrayBase::VbArrayBase(int32_t elementSize, int32_t growStep)
    : mElementSize(elementSize > 0 ? elementSize : 1), mGrowStep(growStep > 0 ? growStep : 0)
{
}

VbArrayBase::VbArrayBase(const VbArrayBase& other)
    : mElementSize(other.mElementSize), mGrowStep(other.mGrowStep)
{
    reserve(other.mCount);
    // An empty source may have a null buffer, which memcpy must not be given.
    if (other.mCount > 0)
        std::memcpy(mData, other.mData, static_cast<size_t>(other.mCount) * static_cast<size_t>(mElementSize));
    mCount = other.mCount;
}

VbArrayBase::VbArrayBase(VbArrayBase&& other) noexcept
    : mData(other.mData), mCount(other.mCount), mCapacity(other.mCapacity),
      mElementSize(other.mElementSize), mGrowStep(other.mGrowStep)
{
    // The source keeps its element size and growth step, so it remains usable as an empty array.
    other.mData = nullptr;
    other.mCount = 0;
    other.mCapacity = 0;
}

VbArrayBase& VbArrayBase::operator=(const VbArrayBase& other)
{
    if (this == &other)
        return *this;
    // Copying first means that a failed allocation leaves this array untouched.
    VbArrayBase copy(other);
    *this = std::move(copy);
    return *this;
}

VbArrayBase& VbArrayBase::operator=(VbArrayBase&& other) noexcept
{
    if (this == &other)
        return *this;
    std::free(mData);
    mData = other.mData;
    mCount = other.mCount;
    mCapacity = other.mCapacity;
    mElementSize = other.mElementSize;
    mGrowStep = other.mGrowStep;
    other.mData = nullptr;
    other.mCount = 0;
    other.mCapacity = 0;
    return *this;
}

VbArrayBase::~VbArrayBase()
{
    std::free(mData);
}

// With no growth step, capacity 4 and count 5 give 8, while count 20 gives 20 because doubling
// falls short. With a step of 10, count 11 gives 20.
void VbArrayBase::reserve(int64_t count)
{
    if (count <= mCapacity)
        return;
    // Bounds the total bytes, not just the count, to the int32_t range.
    const int64_t limit = std::numeric_limits<int32_t>::max() / mElementSize;
    if (count > limit)
        throw std::length_error("VbArray: too many elements");
    int64_t capacity;
    if (mGrowStep > 0)
        capacity = (count + mGrowStep - 1) / mGrowStep * mGrowStep;
    else
        capacity = mCapacity > 0 ? mCapacity * 2 : 4;
    if (capacity < count)
        capacity = count;
    if (capacity > limit)
        capacity = limit;
    // The result goes to a local first: when realloc fails the old block is still valid and still
    // owned by mData.
    void* p = std::realloc(mData, static_cast<size_t>(capacity) * static_cast<size_t>(mElementSize));
    if (!p)
        throw std::bad_alloc();
    mData = static_cast<unsigned char*>(p);
    mCapacity = static_cast<int32_t>(capacity);
}

void VbArrayBase::grow(int32_t n)
{
    if (n <= mCount)
        return;
    reserve(n);
    std::memset(mData + static_cast<size_t>(mCount) * mElementSize, 0,
                static_cast<size_t>(n - mCount) * static_cast<size_t>(mElementSize));
    mCount = n;
}

// Storage is kept, so growing again within the capacity needs no allocation.
void VbArrayBase::shrink(int32_t n)
{
    if (n < 0)
        n = 0;
    if (n < mCount)
        mCount = n;
}

void VbArrayBase::insert(int32_t index, int32_t n)
{
    if (n <= 0)
        return;
    if (index < 0)
        index = 0;
    if (index > mCount)
        grow(index);
    // Widened before adding so the sum can't overflow. The address below is taken only afterwards,
    // as the block may have moved.
    reserve(static_cast<int64_t>(mCount) + n);
    const size_t es = static_cast<size_t>(mElementSize);
    unsigned char* at = mData + static_cast<size_t>(index) * es;
    // Inserting 2 at index 1 of 3 elements moves the last two to index 3, then zeroes 1 and 2.
    std::memmove(at + static_cast<size_t>(n) * es, at, static_cast<size_t>(mCount - index) * es);
    std::memset(at, 0, static_cast<size_t>(n) * es);
    mCount += n;
}

void VbArrayBase::remove(int32_t index, int32_t n)
{
    if (index < 0 || index >= mCount || n <= 0)
        return;
    // Subtracting avoids the overflow that index + n could give.
    if (n > mCount - index)
        n = mCount - index;
    const size_t es = static_cast<size_t>(mElementSize);
    unsigned char* at = mData + static_cast<size_t>(index) * es;
    std::memmove(at, at + static_cast<size_t>(n) * es, static_cast<size_t>(mCount - index - n) * es);
    mCount -= n;
}

void VbArrayBase::clear()
{
    std::free(mData);
    mData = nullptr;
    mCount = 0;
    mCapacity = 0;
}

// Compares raw bytes, so padding counts and 0.0f does not match -0.0f.
int32_t VbArrayBase::findBytes(const void* element) const
{
    if (!element)
        return -1;
    const size_t es = static_cast<size_t>(mElementSize);
    for (int32_t i = 0; i < mCount; ++i) {
        if (std::memcmp(mData + static_cast<size_t>(i) * es, element, es) == 0)
            return i;
    }
    return -1;
}

int32_t VbArrayBase::findptr(const void* p) const
{
    if (mElementSize != static_cast<int32_t>(sizeof(void*)))
        return -1;
    return findBytes(&p);
}

void* VbArrayBase::elementAt(int32_t i)
{
    if (i < 0)
        throw std::out_of_range("VbArray: negative index");
    // i + 1 would overflow below.
    if (i == std::numeric_limits<int32_t>::max())
        throw std::length_error("VbArray: too many elements");
    if (i >= mCount)
        grow(i + 1);
    return mData + static_cast<size_t>(i) * static_cast<size_t>(mElementSize);
}

const void* VbArrayBase::elementAt(int32_t i) const
{
    if (i < 0 || i >= mCount)
        return nullptr;
    return mData + static_cast<size_t>(i) * static_cast<size_t>(mElementSize);
}
