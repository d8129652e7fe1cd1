/*
 * Pins down the small value functions of the data model: byte sizes and ranges of data types,
 * choosing a type, color model and name lookups, and the size and tile arithmetic used to map
 * blocks between orientations. Most tests run a table of inputs and expected results through one
 * function. The tables deliberately include values outside the enums, because these functions must
 * return a defined answer for them, such as 0, -1 or "unknown". Sums and products past the int
 * range must saturate or stay exact instead of wrapping.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "pxlDataModel.h"
#include "pxlNames.h"
#include "pxlOrientationMap.h"
#include "pxlSize.h"
#include "pxlTile3D.h"

namespace {

// Lets the tables hold plain ints, including values that name no data type.
pxlDataType T(int v) { return pxlDataType(v); }

TEST(pxlDataSize, CountsBytesPerType) {
  // Bits round up to whole bytes, so 9 bits take 2. Unknown types and negative counts give 0, and
  // a byte count beyond int stops at 0x7fffffff.
  struct Case {
    int type, n, bytes;
  } cases[] = {
      {pxlDataBit, 9, 2},      {pxlDataBit, 0, 0},     {pxlDataBit, 8, 1},       {pxlDataUChar, 5, 5},
      {pxlDataChar, 5, 5},     {pxlDataUShort, 3, 6},  {pxlDataShort, 3, 6},     {pxlDataUInt, 3, 12},
      {pxlDataInt, 3, 12},     {pxlDataFloat, 3, 12},  {pxlDataDouble, 3, 24},   {0, 10, 0},
      {3, 10, 0},              {512, 10, 0},           {pxlDataUChar, -4, 0},    {pxlDataDouble, 0x7fffffff, 0x7fffffff},
  };
  for (const Case& c : cases) EXPECT_EQ(pxlDataSize(T(c.type), c.n), c.bytes) << c.type << " x " << c.n;
  // The 64-bit variant returns the full product, 17179869176, where the int version saturates.
  EXPECT_EQ(pxlDataSize64(pxlDataDouble, 0x7fffffff), 8ll * 0x7fffffff);
}

TEST(pxlDataMinMax, GivesTheTableBounds) {
  EXPECT_EQ(pxlDataMin(pxlDataChar), -128.0);
  EXPECT_EQ(pxlDataMax(pxlDataUInt), 4294967295.0);
  EXPECT_EQ(pxlDataMin(pxlDataInt), -2147483648.0);
  EXPECT_EQ(pxlDataMax(pxlDataFloat), 3.4028234663852886e38);
  // The lower bound is -DBL_MAX; DBL_MIN is the smallest positive normal double, not the most
  // negative value.
  EXPECT_EQ(pxlDataMin(pxlDataDouble), -DBL_MAX);
  EXPECT_EQ(pxlDataMax(pxlDataBit), 1.0);
}

TEST(pxlDataTypeFromRange, PicksTheSmallestAllowedType) {
  // The mask lists the permitted types and 0 means that none fits. For -1 to 200, unsigned char
  // fails on the lower bound and char on the upper, so short is chosen. For -5 to 3e9, int is too
  // small and the unsigned types can't hold -5, which leaves float.
  struct Case {
    double lo, hi;
    int mask, expected;
  } cases[] = {
      {-0.9, 1.9, 0x1FF, pxlDataBit},  // bounds cut toward zero to 0 and 1
      {-1, 200, 0x1FF, pxlDataShort},
      {0, 70000, 0x0A, 0},
      {0, 1e300, 0x1FF, pxlDataDouble},
      {0, 1e300, 0xFF, 0},
      {0, 255, 0x1FF, pxlDataUChar},
      {-128, 127, 0x1FF, pxlDataChar},
      {0, 70000, 0x1FF, pxlDataUInt},
      {-5, 3e9, 0x1FF, pxlDataFloat},
      {0, 1, pxlDataShort | pxlDataUChar, pxlDataUChar},
      {300, 10, pxlDataUChar, pxlDataUChar},  // only the two bound checks are made
  };
  for (const Case& c : cases)
    EXPECT_EQ(pxlDataTypeFromRange(c.lo, c.hi, c.mask), c.expected) << c.lo << ".." << c.hi << " mask " << c.mask;
}

TEST(pxlDataClosestType, FollowsClassWideningAndNarrowing) {
  // Holds signed types only and leaves out char, so an unsigned char finds nothing unless the
  // flags let it cross to the signed class.
  constexpr int kSIFD = pxlDataShort | pxlDataInt | pxlDataFloat | pxlDataDouble;
  // Widening is tried before narrowing: unsigned short with unsigned char and unsigned int allowed
  // gives unsigned int, and pxlClosestNoWiden turns that into unsigned char. Crossing between
  // signed and unsigned needs a flag.
  struct Case {
    int type, mask, flags, expected;
  } cases[] = {
      {pxlDataUChar, 0x1FF, 0, pxlDataUChar},
      {pxlDataUChar, kSIFD, 0, 0},  // no unsigned type allowed, nothing narrower
      {pxlDataUChar, kSIFD, pxlClosestSigned, pxlDataShort},
      {pxlDataShort, pxlDataUChar, pxlClosestAnyClass, pxlDataUChar},  // narrowing, widening impossible
      {pxlDataUShort, pxlDataUChar | pxlDataUInt, 0, pxlDataUInt},
      {pxlDataUShort, pxlDataUChar | pxlDataUInt, pxlClosestNoWiden, pxlDataUChar},
      {pxlDataInt, pxlDataFloat | pxlDataShort, 0, pxlDataFloat},
      {pxlDataDouble, pxlDataFloat, 0, pxlDataFloat},
      {pxlDataBit, pxlDataDouble, 0, 0},  // bit's class is unsigned; double is signed
      {pxlDataBit, pxlDataDouble, pxlClosestAnyClass, pxlDataDouble},
      // Odd type values end instead of looping.
      {0, 0x1FF, pxlClosestAnyClass, 0},
      {-3, 0x1FF, pxlClosestAnyClass, 0},
      {512, 0x1FF, pxlClosestAnyClass, pxlDataDouble},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pxlDataClosestType(T(c.type), c.mask, c.flags), c.expected)
        << "type " << c.type << " mask " << c.mask << " flags " << c.flags;
}

TEST(pxlColorModel, ChannelsAlphaAndFromChans) {
  // A result of 0 means the model has no fixed channel count, while -1 marks an unknown model, so
  // callers have to tell the two apart.
  EXPECT_EQ(pxlColorModelChans(pxlCMMultiSpectral), 0);
  EXPECT_EQ(pxlColorModelChans(pxlColorModel(0)), -1);
  EXPECT_EQ(pxlColorModelChans(pxlCMCMYK), 4);
  EXPECT_EQ(pxlColorModelChans(pxlCMLuminanceAlpha), 2);
  EXPECT_EQ(pxlColorModelHasAlpha(pxlCMABGR), 1);
  EXPECT_EQ(pxlColorModelHasAlpha(pxlCMCMYK), 0);
  // Indexed by channel count; 0, 5 and 6 all give the same fallback model, 11.
  const int expected[] = {11, 2, 13, 3, 5, 11, 11};
  for (int n = 0; n <= 6; ++n) EXPECT_EQ(pxlColorModelFromChans(n), expected[n]) << n;
}

TEST(pxlNames, KnownAndUnknownValues) {
  // Unknown values yield a printable string rather than null.
  EXPECT_STREQ(pxlOrderName(pxlOrder(3)), "unknown");
  EXPECT_STREQ(pxlOrientationName(pxlOrientation(0)), "unknown");
  EXPECT_STREQ(pxlOrientationName(pxlOrientLeftLower), "left-lower");
  EXPECT_STREQ(pxlDataTypeName(pxlDataUInt), "unsigned integer");
  EXPECT_STREQ(pxlDataTypeName(T(3)), "unknown");
  EXPECT_STREQ(pxlColorModelName(pxlCMLuminanceAlpha), "luminance-alpha");
  EXPECT_STREQ(pxlColorModelName(pxlColorModel(14)), "unknown");
  EXPECT_STREQ(pxlCompressionName(pxlCompLZW), "Lempel-Ziv & Welch");
  EXPECT_STREQ(pxlCompressionName(pxlCompression(9)), "unknown");
  EXPECT_STREQ(pxlOrderName(pxlOrderSeparate), "separate");
}

TEST(pxlSize, ConstructorsAndProduct) {
  // With three arguments the third is the channel count and z becomes 1, giving 4 * 5 * 1 * 3 =
  // 60.
  pxlSize a(4, 5, 3);
  EXPECT_EQ(a.z, 1);
  EXPECT_EQ(int(a), 60);
  EXPECT_EQ(int(pxlSize(2, 3, 4, 5)), 120);
  EXPECT_EQ(int(pxlSize(100000, 100000, 1, 4)), 0x7fffffff);  // saturates, never wraps
  // The minimum is written as a subtraction because the literal 0x80000000 would be unsigned.
  EXPECT_EQ(int(pxlSize(-100000, 100000, 1, 4)), -0x7fffffff - 1);
}

TEST(pxlMapSize, ExchangesOnlyAcrossTransposition) {
  pxlSize s(10, 20, 3, 4);
  pxlMapSize(pxlOrientUpperLeft, s, pxlOrientLeftUpper);
  EXPECT_EQ(s.x, 20);
  EXPECT_EQ(s.y, 10);
  EXPECT_EQ(s.z, 3);
  EXPECT_EQ(s.c, 4);
  int x = 10, y = 20;
  // Both orientations are transposed here, and neither is in the next call, so width and height
  // stay in place both times.
  pxlMapSize(pxlOrientLeftUpper, x, y, pxlOrientLeftLower);
  EXPECT_EQ(x, 10);
  pxlMapSize(pxlOrientUpperLeft, x, y, pxlOrientLowerLeft);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(pxlOrientationIsTrans[0], 0);
  EXPECT_EQ(pxlOrientationIsTrans[5], 1);
}

TEST(pxlMapTile, MapsBlocksBetweenOrientations) {
  // The size passed is that of the file, 10 x 20. Caller 4 on file 1 mirrors y to 20 - 3 - 5 = 12.
  // For caller 4 on file 5, x and y are exchanged first and the new x is then mirrored within the
  // file's width: 10 - 3 - 5 = 2.
  struct Case {
    int caller, file;
    int x, y, nx, ny;
    int ex, ey, enx, eny, flip, transpose;
  } cases[] = {
      {4, 1, 2, 3, 4, 5, 2, 12, 4, 5, pxlFlipY, 0},
      {1, 1, 2, 3, 4, 5, 2, 3, 4, 5, 0, 0},
      {2, 1, 2, 3, 4, 5, 4, 3, 4, 5, pxlFlipX, 0},
      {3, 1, 2, 3, 4, 5, 4, 12, 4, 5, pxlFlipXY, 0},
      {5, 1, 2, 3, 4, 5, 3, 2, 5, 4, 0, 1},
      // A transposed file swaps the roles of the flags: bottom decides x, left decides y.
      {1, 5, 2, 3, 4, 5, 3, 2, 5, 4, 0, 1},
      {4, 5, 2, 3, 4, 5, 10 - 5 - 3, 2, 5, 4, pxlFlipX, 1},
      {0, 1, 2, 3, 4, 5, 2, 12, 4, 5, pxlFlipY, 0},  // unknown orientation: entry 0 is bottom-left-like
  };
  for (const Case& c : cases) {
    pxlTile3D<int> b(c.x, c.y, 7, c.nx, c.ny, 2);
    // Starting at -1 shows that both outputs are assigned outright, not merged into what the
    // caller passed.
    int flip = -1, transpose = -1;
    pxlMapTile(pxlOrientation(c.caller), b, flip, transpose, pxlOrientation(c.file), pxlSize(10, 20, 1, 3));
    EXPECT_EQ(b, pxlTile3D<int>(c.ex, c.ey, 7, c.enx, c.eny, 2)) << c.caller << " -> " << c.file << ": " << b.x
                                                                 << "," << b.y << " " << b.nx << "x" << b.ny;
    EXPECT_EQ(flip, c.flip) << c.caller << " -> " << c.file;
    EXPECT_EQ(transpose, c.transpose) << c.caller << " -> " << c.file;
  }
}

TEST(pxlTile3D, IntersectionAndContainment) {
  const pxlTile3D<int> a(0, 0, 0, 10, 10, 1), b(5, 8, 0, 10, 10, 1);
  EXPECT_EQ(a.intersect(b), pxlTile3D<int>(5, 8, 0, 5, 2, 1));
  const pxlTile3D<int> far(20, 0, 0, 5, 5, 1);
  // Disjoint boxes give a negative extent, 10 - 20 = -10, so callers should test isEmpty rather
  // than compare the size with 0.
  EXPECT_EQ(a.intersect(far).nx, -10);
  EXPECT_TRUE(a.intersect(far).isEmpty());
  // The right edge may coincide: 2 + 8 = 10 still fits, while 2 + 9 = 11 below does not.
  EXPECT_TRUE(a.containsXY(pxlTile3D<int>(2, 2, 99, 8, 8, 0)));  // z is not looked at
  EXPECT_FALSE(a.containsXY(pxlTile3D<int>(2, 2, 0, 9, 8, 1)));
  const pxlTile3D<int> huge(0x7ffffff0, 0, 0, 0x7fffffff, 1, 1);
  EXPECT_EQ(huge.intersect(huge).nx, 0x7fffffff);  // ends beyond the int range do not wrap
}

}  // namespace
