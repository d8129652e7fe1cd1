#pragma once
// Raw memory. Blocks from allocate/reallocate/duplicate are released with free.
#include <cstddef>

class ZptMemoryManager {
public:
    // The process's memory manager (never null, never deleted).
    static ZptMemoryManager* getManager();

    // size 0 gives a valid unique block. Null (reported) when memory ran out.
    void* allocate(size_t size);
    // Zero-filled.
    void* allocateZeroed(size_t size);
    // Like realloc; null block allocates. On failure the old block stays valid and null returns.
    void* reallocate(void* block, size_t size);
    void free(void* block);  // null is ignored
    // Own copy of a text (null gives null).
    char* duplicate(const char* text);

private:
    ZptMemoryManager() = default;
};
