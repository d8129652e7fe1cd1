#pragma once

#include <cstdint>
#include <cstddef>
#include <unordered_map>

// Hash dictionary from pointer-width keys (often addresses) to pointer values.
class VbDict {
public:
    using ApplyFunction = void (*)(uintptr_t key, void* value, void* data);

    explicit VbDict(int32_t buckets = 251);
    VbDict(const VbDict&) = default;
    VbDict& operator=(const VbDict&) = default;
    ~VbDict() = default;

    // Enters or replaces; true when the key was new.
    bool enter(uintptr_t key, void* value);
    // True when found; value is set only then.
    bool find(uintptr_t key, void*& value) const;
    // True when the key was present.
    bool remove(uintptr_t key);
    void clear();
    int32_t getNumEntries() const { return static_cast<int32_t>(mTable.size()); }

    // Calls function for every entry. It works on a snapshot, so the function may
    // enter, remove or delete values without upsetting the walk.
    void applyToAll(ApplyFunction function, void* data) const;

    // Conveniences for keys that are addresses.
    // (Templates, so that a literal 0 key still means the number.)
    template <typename P>
    bool enter(P* key, void* value) { return enter(reinterpret_cast<uintptr_t>(key), value); }
    template <typename P>
    bool find(P* key, void*& value) const { return find(reinterpret_cast<uintptr_t>(key), value); }
    template <typename P>
    bool remove(P* key) { return remove(reinterpret_cast<uintptr_t>(key)); }

private:
    std::unordered_map<uintptr_t, void*> mTable;
};
