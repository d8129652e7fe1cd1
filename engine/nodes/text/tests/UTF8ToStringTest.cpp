/*
 * Runs UTF8ToString on one text at a time and compares the characters, the answer and the log text
 * with what each platform calls for. convert() makes the call on buffers filled with '#', so that
 * whatever the call leaves alone stays visible. By default the answer is 1 and the narrow buffer
 * is untouched; with the platform set to VER_PLATFORM_WIN32_WINDOWS the answer is 0 and both
 * buffers are filled.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UTF8ToString.h"
#include "ZsVersion.h"
#include "support/EchoedLog.h"

namespace {

struct Converted {
  std::u16string wide;
  std::string ansi;
  int answer = -1;
  std::string log;
};

Converted convert(const char* utf8)
{
  // No row yields more characters than it has bytes, so one extra element leaves a marker after
  // the text even when every byte becomes a character.
  size_t room = std::strlen(utf8) + 1;
  std::vector<WCHAR> wide(room, u'#');
  std::vector<char> ansi(room, '#');
  int count = -1;
  Converted result;
  EchoedLog log;
  result.answer = UTF8ToString(utf8, wide.data(), ansi.data(), &count);
  result.log = log.text();
  EXPECT_GE(count, 0);
  result.wide.assign(wide.data(), wide.data() + count);
  result.ansi.assign(ansi.data(), ansi.data() + count);
  EXPECT_EQ(wide[count], u'#') << "nothing written past the characters";
  return result;
}

TEST(UTF8ToString, WideCharactersOnTheUnicodePlatform)
{
  struct Row {
    const char* utf8;
    std::u16string wide;
    // Set for a character beyond one 16-bit unit, which becomes U+FFFD; a stray byte such as 80
    // becomes a space without this warning.
    bool warned;
  };
  const Row rows[] = {
      {"", u"", false},
      {"A", u"A", false},
      {"caf\xC3\xA9", u"caf\u00E9", false},
      {"\xE2\x82\xAC" "5", u"\u20AC" "5", false},
      {"x\xF0\x9F\x98\x80y", u"x\uFFFDy", true},
      {"\x80z", u" z", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.utf8);
    Converted c = convert(row.utf8);
    EXPECT_EQ(c.answer, 1);
    EXPECT_EQ(c.wide, row.wide);
    // convert() copies count elements from both buffers, so an untouched narrow buffer comes back
    // as that many markers.
    EXPECT_EQ(c.ansi, std::string(c.wide.size(), '#')) << "no narrow copy";
    EXPECT_EQ(c.log.find("[warning 0x80000560] Unable to convert some text characters.") != std::string::npos,
              row.warned)
        << c.log;
  }
  int count = -1;
  EXPECT_EQ(UTF8ToString(nullptr, nullptr, nullptr, &count), 1);
  EXPECT_EQ(count, 0);
}

TEST(UTF8ToString, NarrowCopyOnTheEightBitPlatform)
{
  ZsVersion::set(4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS);
  Converted plain = convert("Hi there");
  Converted accented = convert("\xC3\xA9t\xC3\xA9");
  // The platform setting outlives the test, so it is put back before the checks: a failing ASSERT
  // returns at once and would skip a later reset.
  ZsVersion::reset();
  EXPECT_EQ(plain.answer, 0);
  EXPECT_EQ(plain.wide, u"Hi there");
  EXPECT_EQ(plain.ansi, "Hi there");
  // One byte per character, whatever the code page makes of it.
  EXPECT_EQ(accented.wide, u"\u00E9t\u00E9");
  ASSERT_EQ(accented.ansi.size(), 3u);
  EXPECT_EQ(accented.ansi[1], 't');
}

}  // namespace
