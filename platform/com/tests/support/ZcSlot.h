#pragma once
// The table slot a virtual method occupies, from its pointer to member, so tests can pin an
// interface's slot order. A pointer to a virtual member holds 1 + the slot's byte offset
// (Itanium C++ ABI).
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class C, class R, class... A>
size_t zcSlotOf(R (C::*member)(A...)) {
    struct Raw {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    static_assert(sizeof(Raw) == sizeof member);
    Raw raw;
    std::memcpy(&raw, &member, sizeof raw);
    if (!(raw.pointer & 1)) return SIZE_MAX;  // not virtual
    return (raw.pointer - 1) / sizeof(void*);
}
