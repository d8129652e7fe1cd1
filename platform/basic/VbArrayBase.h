#pragma once

#include <cstddef>
#include <cstdint>

// Growable array of fixed-size, trivially copyable elements. New elements are zeroed.
// Capacity grows in multiples of the growth step (0: doubles).
class VbArrayBase {
public:
    explicit VbArrayBase(int32_t elementSize = static_cast<int32_t>(sizeof(void*)),
                         int32_t growStep = 0);
    VbArrayBase(const VbArrayBase& other);
    VbArrayBase(VbArrayBase&& other) noexcept;
    VbArrayBase& operator=(const VbArrayBase& other);
    VbArrayBase& operator=(VbArrayBase&& other) noexcept;
    ~VbArrayBase();

    int32_t getLength() const { return mCount; }
    int32_t getElementSize() const { return mElementSize; }
    void* getBuffer() { return mData; }
    const void* getBuffer() const { return mData; }

    // Makes the count at least n. Throws std::length_error beyond the addressable size.
    void grow(int32_t n);
    // Makes the count at most n.
    void shrink(int32_t n);
    // Inserts n zeroed elements before index (an index past the end grows first).
    void insert(int32_t index, int32_t n = 1);
    // Removes up to n elements from index; out-of-range parts are ignored.
    void remove(int32_t index, int32_t n = 1);
    // Empties the array and releases its storage.
    void clear();

    // Index of the first element whose bytes equal those at element, or -1.
    int32_t findBytes(const void* element) const;
    // For pointer-size elements: index of the first element equal to p, or -1.
    int32_t findptr(const void* p) const;

    // Address of element i, growing the array first so that i exists.
    void* elementAt(int32_t i);
    // Address of element i, or null when it does not exist.
    const void* elementAt(int32_t i) const;

private:
    void reserve(int64_t count);

    unsigned char* mData = nullptr;
    int32_t mCount = 0;
    int32_t mCapacity = 0;
    int32_t mElementSize;
    int32_t mGrowStep;
};
