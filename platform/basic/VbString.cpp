/*
 * Gives a std::string C-string habits: null text counts as empty, indices are signed, and
 * out-of-range requests answer with an empty result or -1 instead of an error. Reading and
 * deleting a substring share clampRange, so both agree on what a pair of bounds selects. The +
 * operators copy the left side and then rely on +=.
 */
#include "VbString.h"

#include <cstring>

VbString::VbString(const char* text)
{
    if (text)
        mText = text;
}

VbString::VbString(const char* text, int32_t length)
{
    // strnlen stops at an early terminator and never looks past length, so text need not be
    // terminated within it.
    if (text && length > 0)
        mText.assign(text, strnlen(text, static_cast<size_t>(length)));
}

VbString& VbString::operator=(const char* text)
{
    // Text inside our own buffer goes through a temporary, so the source is not overwritten while
    // being read. The upper bound is inclusive because a pointer to the terminator is also ours.
    if (!text)
        mText.clear();
    else if (text >= mText.data() && text <= mText.data() + mText.size())
        mText = std::string(text); // assigning a piece of ourselves
    else
        mText = text;
    return *this;
}

VbString& VbString::operator+=(const char* text)
{
    if (text)
        mText += std::string(text); // a copy first: text may point into mText
    return *this;
}

VbString& VbString::operator+=(const VbString& text)
{
    // std::string handles appending a string to itself, so no copy is needed here.
    mText += text.mText;
    return *this;
}

VbString& VbString::operator+=(char c)
{
    mText += c;
    return *this;
}

bool VbString::operator==(const char* text) const
{
    return mText == (text ? text : "");
}

bool VbString::caseInsensitiveIsEqual(const char* text) const
{
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    if (n != mText.size())
        return false;
    // Folding A-Z by hand keeps the result independent of the locale; other bytes must match
    // exactly.
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(mText[i]);
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

char VbString::operator[](int32_t i) const
{
    if (i < 0 || i >= getLength())
        return '\0';
    return mText[static_cast<size_t>(i)];
}

int32_t VbString::find(char c, int32_t start) const
{
    if (start < 0)
        start = 0;
    if (start >= getLength())
        return -1;
    size_t at = mText.find(c, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t VbString::rfind(char c) const
{
    size_t at = mText.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

namespace {

// Clamps inclusive bounds to the text; false when they select nothing.
bool clampRange(int32_t length, int32_t& first, int32_t& last)
{
    if (first < 0)
        first = 0;
    // With length 5, bounds (1, -1) become 1 to 4 and (2, 9) become 2 to 4, while (3, 1) selects
    // nothing. An empty text gives last = -1, which also fails the test below.
    if (last < 0 || last >= length)
        last = length - 1;
    return first < length && first <= last;
}

} // namespace

VbString VbString::getSubString(int32_t first, int32_t last) const
{
    if (!clampRange(getLength(), first, last))
        return VbString();
    // Both ends are included, hence the + 1: 1 to 3 of "hello" takes three characters, "ell".
    return VbString(std::string_view(mText).substr(static_cast<size_t>(first),
                                                   static_cast<size_t>(last - first + 1)));
}

void VbString::deleteSubString(int32_t first, int32_t last)
{
    if (!clampRange(getLength(), first, last))
        return;
    mText.erase(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
}

void VbString::makeSpaceString(int32_t n)
{
    mText.assign(n > 0 ? static_cast<size_t>(n) : 0u, ' ');
}

VbString operator+(const VbString& a, const char* b)
{
    VbString result(a);
    result += b;
    return result;
}

VbString operator+(const VbString& a, const VbString& b)
{
    VbString result(a);
    result += b;
    return result;
}
