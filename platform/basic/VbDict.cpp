/*
 * A thin layer over one unordered_map from integer keys to untyped pointers; the pointers are
 * never dereferenced or freed here, so the caller looks after what they point to.
 */
#include "VbDict.h"

#include <utility>
#include <vector>

VbDict::VbDict(int32_t buckets)
{
    mTable.reserve(static_cast<size_t>(buckets > 0 ? buckets : 1));
}

bool VbDict::enter(uintptr_t key, void* value)
{
    auto [it, inserted] = mTable.try_emplace(key, value);
    if (!inserted)
        it->second = value;
    return inserted;
}

bool VbDict::find(uintptr_t key, void*& value) const
{
    auto it = mTable.find(key);
    if (it == mTable.end())
        return false;
    value = it->second;
    return true;
}

bool VbDict::remove(uintptr_t key)
{
    return mTable.erase(key) != 0;
}

void VbDict::clear()
{
    mTable.clear();
}

void VbDict::applyToAll(ApplyFunction function, void* data) const
{
    if (!function)
        return;
    // Inserting into the map can rehash it and erasing invalidates iterators; an entry removed
    // midway is still visited from the copy.
    std::vector<std::pair<uintptr_t, void*>> snapshot(mTable.begin(), mTable.end());
    for (const auto& [key, value] : snapshot)
        function(key, value, data);
}
