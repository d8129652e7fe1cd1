/*
 * Moves 1 to 3 bytes one at a time and any other count as a 4-byte memcpy, so the address needs no
 * alignment. The memcpy follows the host's byte order, which has to be little-endian to agree with
 * the shorter cases.
 */
#pragma once
// A pixel's raw value stored little-endian in 1 to 4 bytes, the way every surface layout
// keeps it.

#include <cstdint>
#include <cstring>

inline uint32_t zxReadPixelBytes(const uint8_t* at, uint32_t bytes)
{
    switch (bytes) {
    case 1:
        return at[0];
    case 2:
        return uint32_t(at[0]) | uint32_t(at[1]) << 8;
    case 3:
        return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
    default: {
        uint32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
    }
}

// Bits above the given size are dropped: 0x1234 written as one byte stores 0x34.
inline void zxWritePixelBytes(uint8_t* at, uint32_t bytes, uint32_t value)
{
    switch (bytes) {
    case 1:
        at[0] = uint8_t(value);
        break;
    case 2:
        at[0] = uint8_t(value);
        at[1] = uint8_t(value >> 8);
        break;
    case 3:
        at[0] = uint8_t(value);
        at[1] = uint8_t(value >> 8);
        at[2] = uint8_t(value >> 16);
        break;
    default:
        std::memcpy(at, &value, 4);
        break;
    }
}
