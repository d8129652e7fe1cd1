/*
 * Each conversion asks the system call for the size first and then fills a buffer of exactly that
 * size; a failed conversion gives an empty string, not an error.
 */
#include "ZcText.h"

#include "ZcCom.h"
#include "ZsWin32.h"

std::string ZcText::narrow(const OLECHAR* text, int length) {
    if (!text) return {};
    if (length < 0) length = lstrlenW(text);
    if (length == 0) return {};
    int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string ZcText::narrowBstr(BSTR text) { return narrow(text, static_cast<int>(SysStringLen(text))); }

std::u16string ZcText::widen(const char* text) {
    if (!text || !*text) return {};
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // The -1 makes the size count the final zero: "ab" gives 3 and is cut back to 2. A size of 1
    // is the zero alone, and 0 is a failure.
    if (size <= 1) return {};
    std::u16string out(static_cast<size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), size);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

BSTR ZcText::allocate(const char* text) {
    std::u16string wide = widen(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}
