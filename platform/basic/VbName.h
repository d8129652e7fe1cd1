#pragma once

#include "VbNameEntry.h"

#include <cstdint>

// A handle on an interned name: equal texts give the same entry, so comparison is
// by identity. A VbName keeps its entry alive across VbNameEntry::clear.
class VbName {
public:
    VbName() : VbName("") {}
    VbName(const char* text) : mEntry(VbNameEntry::insert(text)) { mEntry->hold(); }
    VbName(const char* text, int32_t length) : mEntry(VbNameEntry::insert(text, length)) { mEntry->hold(); }
    explicit VbName(const VbNameEntry* entry) : mEntry(entry ? entry : VbNameEntry::insert("")) { mEntry->hold(); }
    VbName(const VbName& other) : mEntry(other.mEntry) { mEntry->hold(); }
    VbName& operator=(const VbName& other)
    {
        other.mEntry->hold();
        mEntry->release();
        mEntry = other.mEntry;
        return *this;
    }
    ~VbName() { mEntry->release(); }

    const VbNameEntry* getEntry() const { return mEntry; }
    // The entry's address, the key the dictionaries use.
    uintptr_t getKey() const { return reinterpret_cast<uintptr_t>(mEntry); }
    const char* getString() const { return mEntry->getString(); }
    int32_t getLength() const { return mEntry->getLength(); }

    bool operator==(const VbName& other) const { return mEntry == other.mEntry; }
    bool operator==(const char* text) const { return mEntry->isEqual(text); }

private:
    const VbNameEntry* mEntry;
};
