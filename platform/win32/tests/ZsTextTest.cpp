// Conversions between UTF-16 and code pages.
#include <gtest/gtest.h>

#include <string>

#include "ZsWin32.h"

namespace {

struct Narrowed {
    std::string text;
    BOOL usedDefault;
};

// Converts in the usual two calls: one without a buffer to learn the size, one to fill a string of
// that size. An explicit length is passed, so no terminator is counted.
Narrowed narrow(UINT codePage, const std::u16string& wide, LPCSTR defaultChar = nullptr) {
    // The flag starts at 2, neither TRUE nor FALSE, so a call that leaves it unwritten fails the
    // comparison in the caller.
    Narrowed result{"", 2};
    int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, defaultChar,
                                   &result.usedDefault);
    EXPECT_GT(size, 0);
    // A failed EXPECT does not stop the function, so the size is clamped before it becomes a
    // length.
    result.text.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), result.text.data(), size,
                                  defaultChar, &result.usedDefault),
              size);
    return result;
}

std::u16string widen(UINT codePage, const std::string& text) {
    int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    EXPECT_GT(size, 0);
    std::u16string wide(static_cast<size_t>(size > 0 ? size : 0), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), size), size);
    return wide;
}

TEST(ZsText, WideToCodePages) {
    struct Row {
        UINT codePage;
        std::u16string wide;
        std::string expected;
        BOOL usedDefault;
    };
    // CP_ACP is expected to give UTF-8 bytes, the same as CP_UTF8. The literal "\x80" "e\xE9" is
    // split because the e would otherwise be read as another hex digit.
    const Row rows[] = {
        {CP_ACP, u"A\u20AC", "A\xE2\x82\xAC", FALSE},
        {CP_UTF8, u"\U0001F600", "\xF0\x9F\x98\x80", FALSE},
        {1252, u"\u20ACe\u00E9", "\x80" "e\xE9", FALSE},
        {1252, u"a\u4E00b", "a-b", TRUE},
        {1251, u"\u0416", "\xC6", FALSE},
        {932, u"\u3042", "\x82\xA0", FALSE},
        // A lone surrogate is no character anywhere.
        {CP_UTF8, u"x\xD800y", "x-y", TRUE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePage);
        Narrowed result = narrow(row.codePage, row.wide, "-");
        EXPECT_EQ(result.text, row.expected);
        EXPECT_EQ(result.usedDefault, row.usedDefault);
    }
    EXPECT_EQ(narrow(1252, u"\u4E00").text, "?") << "no default character given";
}

TEST(ZsText, CodePagesToWide) {
    EXPECT_EQ(widen(CP_ACP, "\xC3\xA9\xE2\x82\xAC"), u"\u00E9\u20AC");
    EXPECT_EQ(widen(1252, "\x80" "a"), u"\u20ACa");
    EXPECT_EQ(widen(932, "a\x82\xA0"), u"a\u3042");
    // 0xE9 announces a three-byte sequence but an ordinary letter follows, so that byte alone is
    // replaced and both letters survive. In the next case each of the two leftover bytes gets its
    // own U+FFFD.
    EXPECT_EQ(widen(CP_UTF8, "\xE9" "ab"), u"\uFFFDab");
    EXPECT_EQ(widen(CP_UTF8, "ab\xE2\x82"), u"ab\uFFFD\uFFFD") << "cut short at the end";
}

// A length of -1 means the source ends at its zero, which is then converted and counted too: "ab"
// needs 3.
TEST(ZsText, SizesAndTerminators) {
    const char16_t wide[] = u"ab";
    char out[8] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 3) << "with the zero";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof out, nullptr, nullptr), 3);
    EXPECT_STREQ(out, "ab");
    // Two bytes would hold the letters but not the zero, so the call fails instead of cutting the
    // text short.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char16_t back[4] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "xy", -1, back, 4), 3);
    EXPECT_EQ(std::u16string(back), u"xy");
    EXPECT_EQ(WideCharToMultiByte(12, 0, wide, -1, out, sizeof out, nullptr, nullptr), 0) << "unknown code page";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, back, 4), 0);
}

}  // namespace
