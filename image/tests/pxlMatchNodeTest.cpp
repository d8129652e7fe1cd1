/*
 * Checks the expression trees that decide whether a file header belongs to a format. The first
 * tests build trees by hand and evaluate them on byte arrays; the last two write match clauses as
 * database text and look headers up by their bytes, which covers the parser as well. Both routes
 * rest on one rule: a tree knows how many header bytes it needs, and a shorter header does not
 * match.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxlDatabase.h"
#include "pxlMatchNode.h"
#include "support/pxlErrorLog.h"
#include "support/pxlTestFiles.h"

namespace {

using Node = std::unique_ptr<pxlMatchNode>;
using M = pxlMatchNode;

Node gifExpression() {
  return Node(M::binary(M::kOr,
                        M::binary(M::kStringEqual, M::header(M::kHeaderString, 0, 6), M::string("GIF87a")),
                        M::binary(M::kStringEqual, M::header(M::kHeaderString, 0, 6), M::string("GIF89a"))));
}

TEST(pxlMatchNode, NeededLengthsFollowTheReads) {
  // A read needs its offset plus its size: a short at 9 ends at 9 + 2 = 11, an int at 9 + 4 = 13.
  // Joined reads need the larger end, here 6 on both sides, and a constant needs nothing.
  EXPECT_EQ(gifExpression()->getNeeded(), 6);
  EXPECT_EQ(Node(M::header(M::kUChar, 9))->getNeeded(), 10);
  EXPECT_EQ(Node(M::header(M::kShort, 9))->getNeeded(), 11);
  EXPECT_EQ(Node(M::header(M::kInt, 9))->getNeeded(), 13);
  EXPECT_EQ(Node(M::number(77))->getNeeded(), 0);
  // Reads that could never lie inside a header need more than any header has.
  EXPECT_EQ(Node(M::header(M::kUChar, -1))->getNeeded(), INT_MAX);
  EXPECT_EQ(Node(M::header(M::kHeaderString, 4, -2))->getNeeded(), INT_MAX);
  EXPECT_EQ(Node(M::header(M::kUInt, INT_MAX - 1))->getNeeded(), INT_MAX);
}

TEST(pxlMatchNode, GifSignaturesNeedSixBytes) {
  Node gif = gifExpression();
  const unsigned char a[] = "GIF87a", b[] = "GIF89a", c[] = "GIF89b";
  EXPECT_EQ(gif->evaluate(a, 6), 1);
  EXPECT_EQ(gif->evaluate(b, 6), 1);
  EXPECT_EQ(gif->evaluate(c, 6), 0);
  EXPECT_EQ(gif->evaluate(b, 5), 0);  // too short: never read past the end
}

TEST(pxlMatchNode, ShortAndCharReadsAgreeWithByteReads) {
  // Multi-byte reads take the high byte first, so 0xFFD8 has to agree with the bytes 255 and 216.
  // The loop runs through all 65536 byte pairs, which also covers the sign of char and short
  // reads.
  Node jpeg(M::binary(M::kEqual, M::header(M::kUShort, 0), M::number(0xFFD8)));
  Node bytes(M::binary(M::kAnd, M::binary(M::kEqual, M::header(M::kUChar, 0), M::number(255)),
                       M::binary(M::kEqual, M::header(M::kUChar, 1), M::number(216))));
  Node minusOne(M::binary(M::kEqual, M::header(M::kChar, 0), M::number(-1)));
  Node negativeShort(M::binary(M::kLess, M::header(M::kShort, 0), M::number(0)));
  for (int v = 0; v < 65536; ++v) {
    const unsigned char h[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    ASSERT_EQ(jpeg->evaluate(h, 2), bytes->evaluate(h, 2)) << v;
    ASSERT_EQ(minusOne->evaluate(h, 2), h[0] == 255 ? 1 : 0) << v;
    ASSERT_EQ(negativeShort->evaluate(h, 2), v >= 0x8000 ? 1 : 0) << v;
  }
}

TEST(pxlMatchNode, AReadOutsideEveryHeaderNeverHolds) {
  // The header is all zeros and this clause asks for 0, so a bad read that merely yielded zero
  // would make it hold. In the next clause, INT_MAX - 2 + 10 does not fit an int.
  Node before(M::binary(M::kEqual, M::header(M::kUChar, -1), M::number(0)));
  Node far(M::binary(M::kStringEqual, M::header(M::kHeaderString, INT_MAX - 2, 10), M::string("x")));
  const std::vector<unsigned char> h(64, 0);
  EXPECT_EQ(before->evaluate(h.data(), long(h.size())), 0);
  EXPECT_EQ(far->evaluate(h.data(), long(h.size())), 0);
  EXPECT_EQ(before->evaluate(nullptr, 0), 0);
}

TEST(pxlMatchNode, NumbersReadInBaseZeroAsUnsigned32Bits) {
  // A leading 0 means octal, so "08" stops at the 8 and gives 0. "-1" wraps to 0xFFFFFFFF, and
  // "99999999999" is held at that same largest value instead of wrapping.
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"10", 10},          {"010", 8},           {"08", 0},           {"0x1F", 31},       {"0XfF", 255},
      {"+7", 7},           {"-1", 0xFFFFFFFF},  {"-0x10", 0},         {"4294967295", 0xFFFFFFFF},
      {"99999999999", 0xFFFFFFFF},              {"2147483648", 0x80000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // "-0x10" is the number -0 followed by the identifier x10: keep the clause valid
    // with an attribute that takes an identifier next.
    const std::string tail = std::string(c.text) == "-0x10" ? " dso" : "";
    ScopedDatabase db("format num description \"n\" subsystem tests dso dd match uint(0) == " + std::string(c.text) +
                      tail + "\n");
    ErrorLog log;
    unsigned char h[12] = {static_cast<unsigned char>(c.value >> 24), static_cast<unsigned char>(c.value >> 16),
                           static_cast<unsigned char>(c.value >> 8), static_cast<unsigned char>(c.value)};
    EXPECT_NE(pxlDatabase::findByMagic(h, 12), nullptr) << log.dump();
    // Flips the lowest bit of the value, so a constant parsed wrongly by even one could not pass
    // both lookups.
    h[3] ^= 1;
    EXPECT_EQ(pxlDatabase::findByMagic(h, 12), nullptr);
  }
}

TEST(pxlMatchNode, NotEqualIsAnOperatorAnywhereAndOtherBangsStartComments) {
  // The clause has "!=" once followed by a space and once directly by its number; the "!" before
  // "and" instead drops the rest of the line, which must not be logged as an error.
  ScopedDatabase db(
      "format ne description \"n\" subsystem tests dso dd match uchar(0) != 1 && uchar(1) !=2 !and a comment\n");
  ErrorLog log;
  unsigned char h[12] = {0, 0};
  EXPECT_NE(pxlDatabase::findByMagic(h, 12), nullptr) << log.dump();
  h[1] = 2;
  EXPECT_EQ(pxlDatabase::findByMagic(h, 12), nullptr);
  EXPECT_EQ(log.size(), 0u) << log.dump();
}

}  // namespace
