/*
 * Matches each non-null entry of a plain pointer vector with one reference, taken on entry and
 * given back on removal. Since a release may run a destructor, the vector reaches its new state
 * before any unref. Truncation and destruction go through remove, while the assignments swap the
 * old contents out first.
 */
#include "VbRefList.h"

#include <algorithm>

VbRefList::VbRefList(const VbRefList& other) : mItems(other.mItems)
{
    for (ZpRefCount* p : mItems)
        if (p)
            p->ref();
}

VbRefList& VbRefList::operator=(const VbRefList& other)
{
    if (this == &other)
        return *this;
    // Hold the new elements before dropping the old ones: they may be the same objects.
    for (ZpRefCount* p : other.mItems)
        if (p)
            p->ref();
    std::vector<ZpRefCount*> old;
    old.swap(mItems);
    mItems = other.mItems;
    for (ZpRefCount* p : old)
        if (p)
            p->unref();
    return *this;
}

VbRefList& VbRefList::operator=(VbRefList&& other) noexcept
{
    if (this == &other)
        return *this;
    std::vector<ZpRefCount*> old;
    old.swap(mItems);
    // mItems is empty by now, so other ends up empty and its references move across without any
    // ref or unref.
    mItems.swap(other.mItems);
    for (ZpRefCount* p : old)
        if (p)
            p->unref();
    return *this;
}

VbRefList::~VbRefList()
{
    truncate(0);
}

void VbRefList::add(ZpRefCount* object)
{
    if (object)
        object->ref();
    mItems.push_back(object);
}

void VbRefList::insert(ZpRefCount* object, int32_t i)
{
    // In a list of 3, index 9 appends and index -1 inserts at the front.
    i = std::clamp(i, 0, getLength());
    if (object)
        object->ref();
    mItems.insert(mItems.begin() + i, object);
}

void VbRefList::remove(int32_t index, int32_t n)
{
    if (index < 0 || index >= getLength() || n <= 0)
        return;
    // With 5 entries, index 3 and n 10 this gives 2; subtracting avoids the overflow that index +
    // n could cause.
    n = std::min(n, getLength() - index);
    // Take them out before releasing: a destructor run by unref may use this list.
    std::vector<ZpRefCount*> gone(mItems.begin() + index, mItems.begin() + index + n);
    mItems.erase(mItems.begin() + index, mItems.begin() + index + n);
    for (ZpRefCount* p : gone)
        if (p)
            p->unref();
}

void VbRefList::truncate(int32_t n)
{
    if (n < 0)
        n = 0;
    if (n < getLength())
        remove(n, getLength() - n);
}

int32_t VbRefList::find(const ZpRefCount* object) const
{
    // A null argument finds the first null entry.
    auto it = std::find(mItems.begin(), mItems.end(), object);
    return it == mItems.end() ? -1 : static_cast<int32_t>(it - mItems.begin());
}
