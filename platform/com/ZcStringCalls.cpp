// Automation strings and task memory.
#include <cstdlib>
#include <cstring>

#include "ZcCom.h"

namespace {

// The byte length sits in the 32 bits before the characters.
uint32_t* header(BSTR text) { return reinterpret_cast<uint32_t*>(text) - 1; }

BSTR allocateBytes(const void* bytes, size_t length) {
    // The length word and the two zero bytes after the text must fit the 32-bit size.
    if (length > 0xFFFFFFFFu - sizeof(uint32_t) - sizeof(OLECHAR)) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + length + sizeof(OLECHAR) + 1));
    if (!block) return nullptr;
    uint32_t size = static_cast<uint32_t>(length);
    std::memcpy(block, &size, sizeof size);
    uint8_t* text = block + sizeof(uint32_t);
    if (bytes)
        std::memcpy(text, bytes, length);
    else
        std::memset(text, 0, length);
    // An odd byte length still ends in a whole zero character.
    std::memset(text + length, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(text);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(lstrlenW(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    return allocateBytes(text, static_cast<size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return allocateBytes(bytes, length); }

void SysFreeString(BSTR text) {
    if (text) std::free(header(text));
}

UINT SysStringLen(BSTR text) { return text ? *header(text) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR text) { return text ? *header(text) : 0; }

int lstrlenW(LPCWSTR text) {
    if (!text) return 0;
    int length = 0;
    while (text[length]) ++length;
    return length;
}

LPVOID CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }

LPVOID CoTaskMemRealloc(LPVOID memory, size_t size) { return std::realloc(memory, size ? size : 1); }

void CoTaskMemFree(LPVOID memory) { std::free(memory); }
