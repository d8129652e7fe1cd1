/*
 * Checks VbString's substring bounds, null handling, comparison, searching and padding, and
 * operations whose source is the string's own text. Out-of-range positions are expected to give an
 * empty or clipped result, not an error.
 */
#include "VbString.h"

#include <gtest/gtest.h>

namespace {

// One row for both substring tests: first and last are inclusive, and a last of -1 means to the
// end. For deletion, expected is the text that remains.
struct SubCase {
    const char* text;
    int32_t first;
    int32_t last;
    const char* expected;
};

TEST(VbString, GetSubStringBounds)
{
    const SubCase cases[] = {
        {"abcdef", 0, -1, "abcdef"},
        {"abcdef", 2, 3, "cd"},       // both ends included
        {"abcdef", 5, 5, "f"},
        {"abcdef", 6, -1, ""},        // first just past the end (a URL ending in '#')
        {"abcdef", 100, -1, ""},
        {"abcdef", 3, 100, "def"},    // last past the end means to the end
        {"abcdef", 4, 2, ""},         // last before first
        {"abcdef", -3, 1, "ab"},      // negative first starts at 0
        {"", 0, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.first << ".." << c.last);
        EXPECT_STREQ(VbString(c.text).getSubString(c.first, c.last).getString(), c.expected);
    }
}

TEST(VbString, DeleteSubStringUsesTheSameBounds)
{
    // Bounds that select nothing, such as 6 to -1 or 4 to 2, leave the text as it was.
    const SubCase cases[] = {
        {"abcdef", 1, 2, "adef"},
        {"abcdef", 3, -1, "abc"},
        {"abcdef", 6, -1, "abcdef"},
        {"abcdef", 4, 2, "abcdef"},
        {"abcdef", 0, 100, ""},
    };
    for (const auto& c : cases) {
        VbString s(c.text);
        s.deleteSubString(c.first, c.last);
        EXPECT_STREQ(s.getString(), c.expected) << c.text << " " << c.first << ".." << c.last;
    }
}

TEST(VbString, NullAndComparison)
{
    VbString s("x");
    // Null acts as empty text in assignment, comparison and appending, so s holds just "Hello"
    // further down.
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s == static_cast<const char*>(nullptr));
    s += static_cast<const char*>(nullptr);
    s += "Hello";
    EXPECT_TRUE(s == "Hello");
    EXPECT_TRUE(s != "hello");
    EXPECT_TRUE(s.caseInsensitiveIsEqual("hELLo"));
    EXPECT_FALSE(s.caseInsensitiveIsEqual("hell"));
    EXPECT_TRUE(s == VbString("Hello"));
}

TEST(VbString, FindAndSpaces)
{
    VbString s("a/b/c");
    EXPECT_EQ(s.find('/'), 1);
    // Starting at index 2 passes over the slash at index 1.
    EXPECT_EQ(s.find('/', 2), 3);
    EXPECT_EQ(s.rfind('/'), 3);
    EXPECT_EQ(s.find('#'), -1);
    EXPECT_EQ(s.find('a', 99), -1);
    // Reading past the end gives the terminator, so a scan that stops at NUL also stops there.
    EXPECT_EQ(s[99], '\0');

    s.makeSpaceString(4);
    EXPECT_STREQ(s.getString(), "    ");
    s.makeSpaceString(-2);
    EXPECT_STREQ(s.getString(), "");
}

TEST(VbString, SelfAppendAndAssignFromOwnText)
{
    VbString s("abc");
    // The source is the buffer being extended; if appending moves or overwrites that buffer too
    // early, the text to add is lost.
    s += s.getString();
    EXPECT_STREQ(s.getString(), "abcabc");
    // The source starts in the middle of the string's own text, so it must be read before it is
    // released or overwritten.
    s = s.getString() + 3;
    EXPECT_STREQ(s.getString(), "abc");
}

} // namespace
