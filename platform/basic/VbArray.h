#pragma once

#include "VbArrayBase.h"

#include <cstring>
#include <type_traits>

// Typed view over VbArrayBase. Element access with [] grows the array first, so
// writing element i of a shorter array extends it (new elements are zero).
template <typename T>
class VbArray : public VbArrayBase {
    static_assert(std::is_trivially_copyable_v<T>, "VbArray holds trivially copyable elements only");

public:
    explicit VbArray(int32_t growStep = 0) : VbArrayBase(static_cast<int32_t>(sizeof(T)), growStep) {}

    T& operator[](int32_t i) { return *static_cast<T*>(elementAt(i)); }
    // Reading past the end gives a zero element instead of touching foreign memory.
    const T& operator[](int32_t i) const
    {
        const void* p = elementAt(i);
        static const T zero{};
        return p ? *static_cast<const T*>(p) : zero;
    }

    T* getData() { return static_cast<T*>(getBuffer()); }
    const T* getData() const { return static_cast<const T*>(getBuffer()); }
    T* begin() { return getData(); }
    T* end() { return getData() + getLength(); }
    const T* begin() const { return getData(); }
    const T* end() const { return getData() + getLength(); }

    void append(const T& value) { (*this)[getLength()] = value; }

    // Index of the first element equal (byte for byte) to value, or -1.
    int32_t findptr(const T& value) const { return findBytes(&value); }
};
