#pragma once

#include "ZpRefCount.h"

#include <cstdint>
#include <vector>

// A list that holds one reference on each object in it. Null entries are allowed
// and hold nothing.
class VbRefList {
public:
    VbRefList() = default;
    VbRefList(const VbRefList& other);
    VbRefList(VbRefList&& other) noexcept = default;
    VbRefList& operator=(const VbRefList& other);
    VbRefList& operator=(VbRefList&& other) noexcept;
    ~VbRefList();

    void add(ZpRefCount* object);
    // Inserts before index i (clamped to 0..length).
    void insert(ZpRefCount* object, int32_t i);
    // Removes up to n elements from index, then releases them.
    void remove(int32_t index, int32_t n = 1);
    // Keeps the first n elements and releases the rest.
    void truncate(int32_t n);

    int32_t getLength() const { return static_cast<int32_t>(mItems.size()); }
    // Null out of range.
    ZpRefCount* operator[](int32_t i) const
    {
        return i < 0 || i >= getLength() ? nullptr : mItems[static_cast<size_t>(i)];
    }
    // Index of object, or -1.
    int32_t find(const ZpRefCount* object) const;

private:
    std::vector<ZpRefCount*> mItems;
};
