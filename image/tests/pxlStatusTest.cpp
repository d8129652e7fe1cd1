/*
 * Checks how a pxlStatus carries a main code in its low bits with a system errno above it, and how
 * pxlStatusToString turns either one into text. Cases go through the text helper, except where the
 * caller's buffer is itself under test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pxlStatus.h"

namespace {

std::string text(pxlStatus s) {
  char buf[64];
  return pxlStatusToString(s, buf, sizeof buf);
}

TEST(pxlStatusToString, SystemErrorsGiveTheSystemText) {
  for (int err : {ENOENT, EACCES, ENOMEM, EISDIR, EIO}) {
    for (pxlMainStatus main : {pxlOpenFailed, pxlNoMemory, pxlDatabaseOpenFailed}) {
      const pxlStatus s = pxlSystemStatus(err, main);
      EXPECT_EQ(text(s), std::strerror(err)) << std::hex << s;
    }
  }
  // Main code 13 is 0xD, 0x1000 marks a system error, and errno 2 sits from bit 16 up, so the
  // whole status is 0x2100D.
  EXPECT_EQ(pxlSystemStatus(2, pxlOpenFailed), 0x100Du | (2u << 16));
  EXPECT_EQ(text(0x100D | (2 << 16)), std::strerror(2));
}

TEST(pxlStatusToString, MainCodesAndUnknownValues) {
  struct Case {
    pxlStatus status;
    const char* text;
  } cases[] = {
      {0, "Successful operation"},
      {3, "Bad parameter(s)"},
      {13, "File open failed"},
      {23, "Feature not supported"},
      {24, "(unrecognized pxlMainStatus value)"},
      {99, "(unrecognized pxlMainStatus value)"},
      {0x20003, "Bad parameter(s)"},     // kind 0: the high bits carry nothing
      {0x8000000D, "File open failed"},  // bit 31 alone is no system error
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.status), c.text) << std::hex << c.status;
}

TEST(pxlStatusToString, HonoursTheBufferSize) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // Size 5 leaves room for four characters and the terminator; buf[5] must keep its 'x'.
  EXPECT_EQ(pxlStatusToString(99, buf, 5), buf);
  EXPECT_STREQ(buf, "(unr");
  EXPECT_EQ(buf[5], 'x');

  std::memset(buf, 'x', sizeof buf);
  // With a zero or negative size there is no room even for a terminator, so nothing may be
  // written.
  EXPECT_EQ(pxlStatusToString(99, buf, 0), buf);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(pxlStatusToString(99, buf, -3), buf);
  EXPECT_EQ(buf[0], 'x');

  pxlStatusToString(0, buf, 1);
  EXPECT_EQ(buf[0], '\0');
}

TEST(pxlStatus, FieldAccessors) {
  const pxlStatus s = pxlSystemStatus(ENOENT, pxlOpenFailed);
  EXPECT_TRUE(pxlStatusHasSystemError(s));
  EXPECT_EQ(pxlStatusSystemError(s), ENOENT);
  EXPECT_EQ(pxlStatusMain(s), pxlOpenFailed);
  EXPECT_FALSE(pxlStatusHasSystemError(pxlOpenFailed));
}

}  // namespace
