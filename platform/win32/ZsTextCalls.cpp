// Code-page conversions over iconv, one character at a time so that each character the
// target lacks is replaced on its own.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ZsWin32.h"

namespace {

// The iconv name of a code page; empty for a code page we do not know.
std::string charsetOf(UINT codePage) {
    // CP_UTF8 is 65001, beyond the range accepted below, so it has to be answered first.
    if (codePage == CP_ACP || codePage == CP_UTF8) return "UTF-8";
    if (codePage < 37 || codePage > 65000) return "";
    // 1252 becomes "CP1252"; whether iconv knows the name shows only when the Converter opens it.
    return "CP" + std::to_string(codePage);
}

// Holds one iconv handle for the length of a call and closes it on every return path. Test ok()
// before converting.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : mHandle(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(mHandle);
    }
    bool ok() const { return mHandle != reinterpret_cast<iconv_t>(-1); }
    // Converts one character's bytes; false when the target has no such character.
    bool convert(const char* in, size_t inBytes, std::string* out) {
        char buffer[16];
        char* source = const_cast<char*>(in);
        char* target = buffer;
        size_t left = sizeof buffer;
        // Resets the conversion state, so a failed attempt before this one can't affect the next
        // character.
        iconv(mHandle, nullptr, nullptr, nullptr, nullptr);
        // Bytes left over count as failure too. Output reaches out only on success, so the caller
        // may retry with more bytes or append a replacement.
        if (iconv(mHandle, &source, &inBytes, &target, &left) == static_cast<size_t>(-1) || inBytes != 0) return false;
        out->append(buffer, sizeof buffer - left);
        return true;
    }

private:
    iconv_t mHandle;
};

// Ends both conversions. Sizes count units, not bytes, and an outSize of 0 only asks for the
// count. A buffer that is too small gets nothing: 5 units into room for 3 fail. No zero is added
// beyond one that was converted.
int finish(const void* converted, size_t units, size_t unitSize, void* out, int outSize) {
    if (units > 0x7fffffff) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (outSize == 0) return static_cast<int>(units);
    if (static_cast<size_t>(outSize) < units) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, converted, units * unitSize);
    return static_cast<int>(units);
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideCount, LPSTR out, int outSize, LPCSTR defaultChar,
                        BOOL* usedDefaultChar) {
    // Cleared before the checks, so the flag has a value on failure as well.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    std::string charset = charsetOf(codePage);
    if (!wide || wideCount < -1 || outSize < 0 || (outSize > 0 && !out) || charset.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t count = 0;
    if (wideCount == -1) {
        while (wide[count]) ++count;
        // The closing zero is converted like any character, so "A" with a count of -1 answers 2.
        ++count;
    } else {
        count = static_cast<size_t>(wideCount);
    }
    Converter converter(charset, "UTF-16LE");
    if (!converter.ok()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string result;
    for (size_t i = 0; i < count;) {
        size_t units = 1;
        // A high surrogate followed by a low one forms a single character, as D83D DE00 does for
        // U+1F600, and must reach iconv whole. An unpaired one goes alone, is refused and gets
        // replaced.
        if (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            units = 2;
        unsigned char bytes[4];
        for (size_t k = 0; k < units; ++k) {
            // Low byte first, as "UTF-16LE" demands whatever the host's byte order.
            bytes[2 * k] = static_cast<unsigned char>(wide[i + k] & 0xFF);
            bytes[2 * k + 1] = static_cast<unsigned char>(wide[i + k] >> 8);
        }
        if (!converter.convert(reinterpret_cast<const char*>(bytes), 2 * units, &result)) {
            result += defaultChar && *defaultChar ? defaultChar : "?";
            if (usedDefaultChar) *usedDefaultChar = TRUE;
        }
        i += units;
    }
    return finish(result.data(), result.size(), 1, out, outSize);
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int count, LPWSTR out, int outSize) {
    std::string charset = charsetOf(codePage);
    if (!text || count < -1 || outSize < 0 || (outSize > 0 && !out) || charset.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = count == -1 ? std::strlen(text) + 1 : static_cast<size_t>(count);
    Converter converter("UTF-16LE", charset);
    if (!converter.ok()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string utf16;
    // A character is at most four bytes in the code pages we serve: try the shortest first.
    for (size_t at = 0; at < length;) {
        size_t used = 0;
        // For "é" in UTF-8, C3 A9, one byte is incomplete and fails, two succeed, and at moves on
        // by 2.
        for (size_t n = 1; n <= 4 && at + n <= length; ++n) {
            if (converter.convert(text + at, n, &utf16)) {
                used = n;
                break;
            }
        }
        if (used == 0) {
            // U+FFFD with its low byte first. Skipping a single byte lets the conversion pick up
            // again at the next valid character.
            utf16 += "\xFD\xFF";
            used = 1;
        }
        at += used;
    }
    std::u16string units(utf16.size() / 2, u'\0');
    // Joins byte pairs: E9 00 gives 0x00E9. The unsigned casts keep a low byte of 0x80 or more
    // from spreading its sign into the high byte.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                         (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    return finish(units.data(), units.size(), sizeof(WCHAR), out, outSize);
}
