// Element conversion rules of the converter kernels: low bits kept, floating values
// truncated toward zero, no scaling, no clamping.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "detail/pxlElementIO.h"
#include "pxlConverter.h"
#include "pxlDataModel.h"
#include "pxlNames.h"

namespace {

// Converts a row of values of one type into another through two converters and
// reads the results back as doubles. The row is strided on the source side (two
// channels, only the first used) so that both loop kinds are exercised.
std::vector<double> convertValues(pxlDataType from, const std::vector<double>& values, pxlDataType to,
                                  bool contiguous) {
  const int n = int(values.size());
  const int srcChans = contiguous ? 1 : 2;
  std::vector<unsigned char> src(size_t(pxlDataSize(from, n * srcChans)) + 8, 0);
  for (int i = 0; i < n; ++i) pxl_detail::storeDouble(from, src.data(), int64_t(i) * srcChans, values[size_t(i)]);
  std::vector<unsigned char> dst(size_t(pxlDataSize(to, n)) + 8, 0);
  pxlConverter s(src.data(), from, pxlOrderInterleaved, srcChans, nullptr, n, 1, 1, 0, 0, 0, 0);
  pxlConverter d(dst.data(), to, pxlOrderInterleaved, 1, nullptr, n, 1, 1, 0, 0, 0, 0);
  d = s;
  std::vector<double> out(values.size());
  for (int i = 0; i < n; ++i) pxl_detail::loadAsDouble(to, dst.data(), i, out[size_t(i)]);
  return out;
}

struct Case {
  pxlDataType from;
  double value;
  pxlDataType to;
  double expected;
};

const double k2p32 = 4294967296.0;

const Case kCases[] = {
    // Integers keep their low bits.
    {pxlDataShort, -1, pxlDataUChar, 255},
    {pxlDataShort, -1, pxlDataUShort, 65535},
    {pxlDataShort, -1, pxlDataUInt, 4294967295.0},
    {pxlDataShort, 300, pxlDataUChar, 44},
    {pxlDataShort, 300, pxlDataChar, 44},
    {pxlDataUShort, 40000, pxlDataShort, 40000 - 65536},
    {pxlDataInt, -2147483648.0, pxlDataUShort, 0},
    {pxlDataUInt, 4294967295.0, pxlDataInt, -1},
    // Floating values truncate toward zero, then keep their low bits.
    {pxlDataFloat, 2.9, pxlDataUChar, 2},
    {pxlDataFloat, -2.9, pxlDataChar, -2},
    {pxlDataFloat, -2.9, pxlDataUChar, 254},
    {pxlDataFloat, 300.7, pxlDataUChar, 44},
    {pxlDataDouble, -0.99, pxlDataInt, 0},
    {pxlDataDouble, 70000.5, pxlDataShort, 70000 - 65536},
    // Out of the 64-bit range: the most negative 64-bit integer, whose low bits are 0.
    {pxlDataDouble, 1e30, pxlDataUChar, 0},
    {pxlDataDouble, 1e30, pxlDataChar, 0},
    {pxlDataDouble, 1e30, pxlDataUShort, 0},
    {pxlDataDouble, 1e30, pxlDataShort, 0},
    {pxlDataDouble, 1e30, pxlDataUInt, 0},
    {pxlDataDouble, 1e30, pxlDataInt, 0},
    {pxlDataDouble, -1e30, pxlDataInt, 0},
    {pxlDataDouble, std::numeric_limits<double>::quiet_NaN(), pxlDataUChar, 0},
    {pxlDataFloat, std::numeric_limits<float>::infinity(), pxlDataShort, 0},
    // Bit destination: non-zero test, floating values through their low 32 bits.
    {pxlDataDouble, 1e30, pxlDataBit, 0},
    {pxlDataDouble, 0.5, pxlDataBit, 0},
    {pxlDataDouble, k2p32, pxlDataBit, 0},
    {pxlDataDouble, k2p32 + 1, pxlDataBit, 1},
    {pxlDataDouble, 1.0, pxlDataBit, 1},
    {pxlDataDouble, -1.0, pxlDataBit, 1},
    {pxlDataShort, 256, pxlDataBit, 1},  // integers: any non-zero value sets it
    {pxlDataUChar, 0, pxlDataBit, 0},
    // A bit source gives 0 or 1, never 255.
    {pxlDataBit, 1, pxlDataUChar, 1},
    {pxlDataBit, 1, pxlDataChar, 1},
    {pxlDataBit, 1, pxlDataInt, 1},
    {pxlDataBit, 1, pxlDataDouble, 1},
    {pxlDataBit, 0, pxlDataFloat, 0},
    // Floating destinations.
    {pxlDataUInt, 4294967295.0, pxlDataDouble, 4294967295.0},
    {pxlDataUInt, 4294967295.0, pxlDataFloat, k2p32},
    {pxlDataInt, 16777217, pxlDataFloat, 16777216},
    {pxlDataDouble, 0.1, pxlDataFloat, double(0.1f)},
    {pxlDataChar, -128, pxlDataDouble, -128},
    {pxlDataFloat, -2.5, pxlDataDouble, -2.5},
};

TEST(pxlConvertKernels, ElementRules) {
  for (bool contiguous : {true, false}) {
    for (const Case& c : kCases) {
      // Surround the value with neighbours so a row of several elements is converted.
      const std::vector<double> out = convertValues(c.from, {0, c.value, 1}, c.to, contiguous);
      EXPECT_EQ(out[1], c.expected) << pxlDataTypeName(c.from) << " " << c.value << " -> " << pxlDataTypeName(c.to)
                                    << (contiguous ? " (contiguous)" : " (strided)");
      EXPECT_EQ(out[0], 0.0);
      EXPECT_EQ(out[2], 1.0);
    }
  }
}

TEST(pxlConvertKernels, SignedAndUnsignedOfOneWidthStoreTheSameBits) {
  const std::vector<double> values = {-3.7, 1e10, 65535, -70000, 128};
  const pxlDataType pairs[][2] = {{pxlDataUChar, pxlDataChar}, {pxlDataUShort, pxlDataShort}, {pxlDataUInt, pxlDataInt}};
  for (const auto& p : pairs) {
    const std::vector<double> a = convertValues(pxlDataDouble, values, p[0], true);
    const std::vector<double> b = convertValues(pxlDataDouble, values, p[1], true);
    for (size_t i = 0; i < values.size(); ++i) {
      const double range = pxlDataMax(p[0]) + 1;
      EXPECT_EQ(std::fmod(b[i] + range, range), a[i]) << pxlDataTypeName(p[0]) << " " << values[i];
    }
  }
}

TEST(pxlConvertKernels, BitDestinationKeepsNeighbouringBits) {
  // Write elements 3 .. 5 of a bit row whose other bits are all set, then all clear.
  for (unsigned char background : {0xFF, 0x00}) {
    unsigned char dst[2] = {background, background};
    const unsigned char src[3] = {0, 1, 0};
    pxlConverter s(const_cast<unsigned char*>(src), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 3, 1, 1, 3, 0, 0, 0);
    pxlConverter d(dst, pxlDataBit, pxlOrderSeparate, 1, nullptr, 16, 1, 1, 0, 0, 0, 0);
    d = s;
    const unsigned char keep = static_cast<unsigned char>(background & ~0x1C);  // bits 3, 4, 5 from the top
    EXPECT_EQ(dst[0], keep | 0x08) << int(background);
    EXPECT_EQ(dst[1], background);
  }
}

}  // namespace
