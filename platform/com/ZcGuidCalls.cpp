// Identifiers as text.
#include "ZcCom.h"

namespace {

int hexValue(OLECHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads count hexadecimal digits at text[at].
bool readHex(LPCOLESTR text, int at, int count, uint32_t& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
        int v = hexValue(text[at + i]);
        // On a bad digit out keeps the digits read so far, so callers must check the result first.
        if (v < 0) return false;
        out = out * 16 + static_cast<uint32_t>(v);
    }
    return true;
}

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size) {
    constexpr int kLength = 38;
    // The size counts the terminator, so 39 is the least that fits; a smaller buffer is left
    // untouched.
    if (!text || size < kLength + 1) return 0;
    static const char* digits = "0123456789ABCDEF";
    int at = 0;
    auto put = [&](uint32_t value, int count) {
        // Highest digit first: put(0x1A2B, 4) shifts by 12, 8, 4 and 0 and writes 1, A, 2, B.
        for (int i = count - 1; i >= 0; --i) text[at++] = static_cast<OLECHAR>(digits[(value >> (4 * i)) & 0xF]);
    };
    text[at++] = u'{';
    put(guid.Data1, 8);
    text[at++] = u'-';
    put(guid.Data2, 4);
    text[at++] = u'-';
    put(guid.Data3, 4);
    text[at++] = u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    text[at++] = u'-';
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    text[at++] = u'}';
    text[at] = 0;
    return kLength + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!text || !clsid) return E_INVALIDARG;
    // Text without a brace is taken as a program name. CLSIDFromProgID calls back only with text
    // that starts with a brace, so the two cannot recurse endlessly.
    if (text[0] != u'{') return CLSIDFromProgID(text, clsid);
    // The length is tested first, so the fixed positions up to 37 exist before they are read.
    if (lstrlenW(text) != 38 || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-' ||
        text[37] != u'}')
        return CO_E_CLASSSTRING;
    // Filled locally so that the caller's clsid stays unchanged when a later digit is bad.
    CLSID out{};
    uint32_t v = 0;
    if (!readHex(text, 1, 8, v)) return CO_E_CLASSSTRING;
    out.Data1 = v;
    if (!readHex(text, 10, 4, v)) return CO_E_CLASSSTRING;
    out.Data2 = static_cast<uint16_t>(v);
    if (!readHex(text, 15, 4, v)) return CO_E_CLASSSTRING;
    out.Data3 = static_cast<uint16_t>(v);
    // Positions of the digit pairs: two before the dash at 24, six after it.
    static constexpr int kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, kBytes[i], 2, v)) return CO_E_CLASSSTRING;
        out.Data4[i] = static_cast<uint8_t>(v);
    }
    *clsid = out;
    return S_OK;
}
