#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// One interned text. Every insert of the same text answers the same entry, so names
// compare by identity. Interning is safe from any thread.
class VbNameEntry {
public:
    // The entry for text (null means ""); never null.
    static const VbNameEntry* insert(const char* text);
    static const VbNameEntry* insert(const char* text, int32_t length);
    // Frees every entry that no VbName holds any more. Raw entry pointers kept
    // elsewhere (dictionary keys) must be dropped before.
    static void clear();
    // Number of interned entries (for diagnostics and tests).
    static int32_t getNumEntries();

    const char* getString() const { return mText.c_str(); }
    int32_t getLength() const { return static_cast<int32_t>(mText.size()); }
    bool isEqual(const VbNameEntry* other) const { return this == other; }
    bool isEqual(const char* text) const;

    VbNameEntry(const VbNameEntry&) = delete;
    VbNameEntry& operator=(const VbNameEntry&) = delete;

private:
    friend class VbName;
    friend class VbNameTable;
    explicit VbNameEntry(std::string text) : mText(std::move(text)) {}
    ~VbNameEntry() = default;

    void hold() const { mHolders.fetch_add(1, std::memory_order_relaxed); }
    void release() const { mHolders.fetch_sub(1, std::memory_order_acq_rel); }

    std::string mText;
    mutable std::atomic<int32_t> mHolders{0};
};
