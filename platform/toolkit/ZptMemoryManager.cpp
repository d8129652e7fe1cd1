/*
 * Wraps the C heap so that a failed request is reported and then answered with null, which callers
 * must still check. The manager keeps no state of its own.
 */
#include "ZptMemoryManager.h"

#include <cstdlib>
#include <cstring>

#include "ZptDiagnostics.h"

ZptMemoryManager* ZptMemoryManager::getManager() {
    // Built on the first call; the language makes that safe when several threads arrive together.
    static ZptMemoryManager manager;
    return &manager;
}

void* ZptMemoryManager::allocate(size_t size) {
    // malloc(0) may return null, which would look like exhausted memory, so one byte is requested.
    void* block = std::malloc(size ? size : 1);
    if (!block) ZptReportError("out of memory allocating %zu bytes", size);
    return block;
}

void* ZptMemoryManager::allocateZeroed(size_t size) {
    void* block = std::calloc(size ? size : 1, 1);
    if (!block) ZptReportError("out of memory allocating %zu bytes", size);
    return block;
}

void* ZptMemoryManager::reallocate(void* block, size_t size) {
    // A size of 0 could make realloc free the block, hence the minimum of one byte.
    void* grown = std::realloc(block, size ? size : 1);
    if (!grown) ZptReportError("out of memory reallocating to %zu bytes", size);
    return grown;
}

void ZptMemoryManager::free(void* block) { std::free(block); }

char* ZptMemoryManager::duplicate(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(allocate(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}
