#include "VbNameEntry.h"

#include <cstring>
#include <memory_resource>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

// The process-wide intern table. Entries are looked up and made under one mutex; a
// VbName's hold count is only read under it (by clear), and a count can only rise
// from zero through insert, which takes the mutex too.
//
// Entries and the map's nodes come from the table's own pool. Names are interned while
// worlds are read, among the worlds' own blocks; kept there, a few thousand names would
// hold a page each of the general heap once the world that came with them has gone.
class VbNameTable {
public:
    static VbNameTable& instance()
    {
        // Never destroyed: names may be used from other libraries' static destructors.
        static VbNameTable* table = new VbNameTable;
        return *table;
    }

    const VbNameEntry* insert(std::string_view text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mEntries.find(text);
        if (it != mEntries.end())
            return it->second;
        auto* entry = ::new (mPool.allocate(sizeof(VbNameEntry), alignof(VbNameEntry))) VbNameEntry(std::string(text));
        mEntries.emplace(std::string_view(entry->mText), entry);
        return entry;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            if (it->second->mHolders.load(std::memory_order_acquire) <= 0) {
                VbNameEntry* entry = it->second;
                it = mEntries.erase(it);
                entry->~VbNameEntry();
                mPool.deallocate(entry, sizeof(VbNameEntry), alignof(VbNameEntry));
            } else {
                ++it;
            }
        }
    }

    int32_t size()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return static_cast<int32_t>(mEntries.size());
    }

private:
    std::mutex mMutex;
    std::pmr::unsynchronized_pool_resource mPool;
    std::pmr::unordered_map<std::string_view, VbNameEntry*> mEntries{&mPool};
};

const VbNameEntry* VbNameEntry::insert(const char* text)
{
    return VbNameTable::instance().insert(text ? std::string_view(text) : std::string_view());
}

const VbNameEntry* VbNameEntry::insert(const char* text, int32_t length)
{
    if (!text || length <= 0)
        return VbNameTable::instance().insert(std::string_view());
    return VbNameTable::instance().insert(std::string_view(text, strnlen(text, static_cast<size_t>(length))));
}

void VbNameEntry::clear()
{
    VbNameTable::instance().clear();
}

int32_t VbNameEntry::getNumEntries()
{
    return VbNameTable::instance().size();
}

bool VbNameEntry::isEqual(const char* text) const
{
    return mText == (text ? text : "");
}
