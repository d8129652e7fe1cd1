#pragma once
// A class identifier: a 32-bit word, two 16-bit words widened to 32 bits, and 8 bytes.
// Compared word by word. Constant-constructible, so types can keep static constexpr GUIDs.
#include <cstdint>
#include <string>

class ZptGUID {
public:
    constexpr ZptGUID() : data1(0), data2(0), data3(0), data4{0, 0, 0, 0, 0, 0, 0, 0} {}
    constexpr ZptGUID(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
                      uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7)
        : data1(d1), data2(d2), data3(d3), data4{b0, b1, b2, b3, b4, b5, b6, b7} {}

    constexpr bool isNull() const { return *this == ZptGUID(); }

    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", upper-case hex.
    std::string toString() const;
    // Reads the form above (braces optional, either case); false leaves out unchanged.
    static bool parse(const char* text, ZptGUID& out);

    friend constexpr bool operator==(const ZptGUID& a, const ZptGUID& b) {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i]) return false;
        return true;
    }
    friend constexpr bool operator!=(const ZptGUID& a, const ZptGUID& b) { return !(a == b); }

    uint32_t data1;
    uint32_t data2;  // 16-bit value
    uint32_t data3;  // 16-bit value
    uint8_t data4[8];
};
