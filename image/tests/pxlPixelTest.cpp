/*
 * Checks a pixel that owns a typed array of channel values and hands them out as doubles. Reads
 * limit the channel number, while writes past the end enlarge the pixel. Conversions and writes
 * change the number format without scaling the value: fractions are cut and only the low bits that
 * fit are kept. Copies are deep, and equality compares stored bytes, not numeric values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "pxlPixel.h"

namespace {

TEST(pxlPixel, GetElemLimitsTheChannel) {
  const unsigned char rgb[3] = {10, 20, 30};
  const pxlPixel p(pxlDataUChar, 3, rgb);
  // Channel 7 is limited to the last one, 2, and -1 to the first; an empty pixel has none to fall
  // back on and gives 0.
  EXPECT_EQ(p.getElem(7), 30.0);
  EXPECT_EQ(p.getElem(-1), 10.0);
  EXPECT_EQ(p[1], 20.0);
  const pxlPixel empty;
  EXPECT_EQ(empty.getElem(0), 0.0);
  EXPECT_EQ(empty.getDataType(), 0);
  EXPECT_EQ(empty.getData(), nullptr);
}

TEST(pxlPixel, SetElemGrowsAnEmptyPixelAsDouble) {
  // An empty pixel has no type, so the first write makes it double; writing channel 3 needs 3 + 1
  // = 4 channels.
  pxlPixel p;
  p.setElem(1.0, 3);
  EXPECT_EQ(p.getDataType(), pxlDataDouble);
  EXPECT_EQ(p.getNumChans(), 4);
  EXPECT_EQ(p.getElem(3), 1.0);
  p.setElem(5.0, -1);  // ignored
  EXPECT_EQ(p.getNumChans(), 4);

  const unsigned char one = 9;
  pxlPixel u(pxlDataUChar, 1, &one);
  u.setElem(7.0, 2);
  EXPECT_EQ(u.getDataType(), pxlDataUChar);
  EXPECT_EQ(u.getNumChans(), 3);
  EXPECT_EQ(u.getElem(0), 9.0);  // the old elements are kept
  EXPECT_EQ(u.getElem(2), 7.0);
}

TEST(pxlPixel, SetElemTruncatesAndKeepsLowBits) {
  // The fraction is cut first, then the low bits are kept: 300.7 becomes 300 and so 44, -2.9
  // becomes -2 and so 2^32 - 2. 4294967296 is 2^32, whose lowest bit is 0, and 1e30 as a double is
  // a multiple of 2^32, so both store 0.
  struct Case {
    pxlDataType type;
    double in, out;
  } cases[] = {
      {pxlDataUChar, 2.9, 2},        {pxlDataUChar, -1.0, 255},   {pxlDataUChar, 300.7, 44},
      {pxlDataChar, 200, -56},       {pxlDataBit, 0.5, 0},        {pxlDataBit, 1.5, 1},
      {pxlDataBit, 4294967296.0, 0}, {pxlDataUShort, -1, 65535},  {pxlDataInt, 1e30, 0},
      {pxlDataUInt, -2.9, 4294967294.0}, {pxlDataFloat, 0.1, double(0.1f)}, {pxlDataDouble, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    pxlPixel p(c.type, 1, nullptr);
    p.setElem(c.in, 0);
    EXPECT_EQ(p.getElem(0), c.out) << "type " << c.type << " value " << c.in;
  }
}

TEST(pxlPixel, ConvertWidensAndReorders) {
  const unsigned char grey = 128;
  const pxlPixel g(pxlDataUChar, 1, &grey);
  pxlPixel wide;
  wide.convert(g, pxlDataUShort, 3, nullptr);
  EXPECT_EQ(wide.getDataType(), pxlDataUShort);
  ASSERT_EQ(wide.getNumChans(), 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(wide[c], 128.0);

  const unsigned char rgb[3] = {1, 2, 3};
  pxlPixel p(pxlDataUChar, 3, rgb);
  // Each position names the source channel to take, so target channel 0 gets source channel 2.
  const int reverse[3] = {2, 1, 0};
  pxlPixel r;
  r.convert(p, pxlDataUChar, 0, reverse);  // 0: the source's count
  EXPECT_EQ(r[0], 3.0);
  EXPECT_EQ(r[1], 2.0);
  EXPECT_EQ(r[2], 1.0);

  const int beyond[2] = {9, 0};  // positions past the source repeat its last channel
  r.convert(p, pxlDataUChar, 2, beyond);
  EXPECT_EQ(r[0], 3.0);
  EXPECT_EQ(r[1], 1.0);

  // Into itself with another type: reads a copy, not its own half-written storage.
  p.convert(p, pxlDataDouble, 4, nullptr);
  EXPECT_EQ(p.getDataType(), pxlDataDouble);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[2], 3.0);
  EXPECT_EQ(p[3], 3.0);

  const unsigned char big = 200;
  pxlPixel s;
  // The byte 200 does not fit a signed char and reads as 200 - 256 = -56; the float below loses
  // its fraction, 2.7 to 2.
  s.convert(pxlPixel(pxlDataUChar, 1, &big), pxlDataChar, 1, nullptr);
  EXPECT_EQ(s[0], -56.0);
  const float f = 2.7f;
  s.convert(pxlPixel(pxlDataFloat, 1, &f), pxlDataInt, 1, nullptr);
  EXPECT_EQ(s[0], 2.0);
}

TEST(pxlPixel, SetWithZeroCountEmptiesButKeepsTheType) {
  const unsigned char v[2] = {1, 2};
  pxlPixel p(pxlDataUChar, 2, v);
  p.set(pxlDataUChar, 0, v);
  EXPECT_EQ(p.getDataType(), pxlDataUChar);
  EXPECT_EQ(p.getNumChans(), 0);
  EXPECT_EQ(p.getData(), nullptr);
  p.set(pxlDataUChar, -5, v);  // a negative count is no count
  EXPECT_EQ(p.getNumChans(), 0);
  EXPECT_EQ(p.getElem(0), 0.0);
}

TEST(pxlPixel, ShrinkKeepsStorageAndGrowReplacesIt) {
  const double four[4] = {1, 2, 3, 4};
  pxlPixel p(pxlDataDouble, 4, four);
  // Four doubles take 32 bytes, so two one-byte channels fit in the same block even though the
  // type changes. Eight doubles need 64 and cannot, so pointers from getData do not outlast a
  // growing set.
  void* storage = p.getData();
  const unsigned char two[2] = {5, 6};
  p.set(pxlDataUChar, 2, two);
  EXPECT_EQ(p.getData(), storage);
  EXPECT_EQ(p[1], 6.0);
  const double eight[8] = {};
  p.set(pxlDataDouble, 8, eight);
  EXPECT_EQ(p[7], 0.0);
}

TEST(pxlPixel, CopiesAreDeepAndCompareByBytes) {
  const short v[2] = {-3, 4};
  pxlPixel a(pxlDataShort, 2, v);
  pxlPixel b(a);
  EXPECT_NE(a.getData(), b.getData());
  EXPECT_TRUE(a == b);
  b.setElem(5, 1);
  EXPECT_TRUE(a != b);
  b = a;
  EXPECT_TRUE(a == b);
  b = b;
  EXPECT_TRUE(a == b);

  // The two zeros are equal as numbers but differ in their sign bit, so a comparison by bytes
  // tells them apart.
  const float zero = 0.0f, negZero = -0.0f;
  EXPECT_TRUE(pxlPixel(pxlDataFloat, 1, &zero) != pxlPixel(pxlDataFloat, 1, &negZero));
  EXPECT_TRUE(pxlPixel(pxlDataFloat, 1, &zero) != pxlPixel(pxlDataDouble, 1, nullptr));

  // Only one element of a bit pixel is used, but all stored bits are compared.
  const unsigned char bits1 = 0x80, bits2 = 0x81;
  EXPECT_TRUE(pxlPixel(pxlDataBit, 1, &bits1) != pxlPixel(pxlDataBit, 1, &bits2));
  EXPECT_EQ(pxlPixel(pxlDataBit, 1, &bits2).getElem(0), 1.0);
  EXPECT_TRUE(pxlPixel() == pxlPixel());
}

}  // namespace
