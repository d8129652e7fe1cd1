/*
 * Turns identifiers into text and back. Parsing works on a local copy that is assigned only once
 * the whole string has been accepted.
 */
#include "ZptGUID.h"

#include <cstdio>

std::string ZptGUID::toString() const {
    char text[40];
    // The text takes 38 characters and a null. The masks hold the two widened words to four digits
    // each.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                  data2 & 0xffffu, data3 & 0xffffu, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return text;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly n hex digits at p; advances p.
bool readHex(const char*& p, int n, uint32_t& out) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        // The terminating null is not a hex digit, so a short string stops here before anything
        // past its end is read.
        int d = hexDigit(p[i]);
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    p += n;
    out = v;
    return true;
}

}  // namespace

bool ZptGUID::parse(const char* text, ZptGUID& out) {
    if (!text) return false;
    const char* p = text;
    bool braced = *p == '{';
    if (braced) ++p;
    ZptGUID g;
    uint32_t v;
    if (!readHex(p, 8, g.data1) || *p++ != '-') return false;
    if (!readHex(p, 4, g.data2) || *p++ != '-') return false;
    if (!readHex(p, 4, g.data3) || *p++ != '-') return false;
    for (int i = 0; i < 8; ++i) {
        // The last dash stands after the second of the eight bytes.
        if (i == 2 && *p++ != '-') return false;
        if (!readHex(p, 2, v)) return false;
        g.data4[i] = static_cast<uint8_t>(v);
    }
    if (braced && *p++ != '}') return false;
    // Trailing text makes the whole string invalid.
    if (*p != '\0') return false;
    out = g;
    return true;
}
