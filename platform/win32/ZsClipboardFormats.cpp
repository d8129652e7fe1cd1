// Registered clipboard format names; the system's own numbered formats are not named here.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ZsWin32.h"

namespace {

// A format number is kFirstFormat plus the name's index in gNames, so the last possible one is
// 0xFFFF. Names are only appended, which keeps the numbers already given out valid.
constexpr UINT kFirstFormat = 0xC000;
constexpr size_t kMostFormats = 0x4000;

std::mutex gMutex;
std::vector<std::string> gNames;

bool sameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

UINT RegisterClipboardFormatA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    // A name registered again, in whatever case, gets its first number back, and the first
    // spelling is the one kept.
    for (size_t i = 0; i < gNames.size(); ++i)
        if (sameName(gNames[i], name)) return kFirstFormat + UINT(i);
    if (gNames.size() >= kMostFormats) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    gNames.emplace_back(name);
    return kFirstFormat + UINT(gNames.size() - 1);
}

int GetClipboardFormatNameA(UINT format, LPSTR text, int size) {
    std::lock_guard<std::mutex> lock(gMutex);
    // The subtraction is reached only when format is at least kFirstFormat, so it cannot wrap.
    if (format < kFirstFormat || format - kFirstFormat >= gNames.size() || !text || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string& name = gNames[format - kFirstFormat];
    // One byte is left for the terminator: a size of 4 copies at most 3 characters.
    int n = std::min<int>(int(name.size()), size - 1);
    std::memcpy(text, name.data(), size_t(n));
    text[n] = '\0';
    return n;
}
