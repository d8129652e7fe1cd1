/*
 * Answers questions about element types and colour models: storage size, value range, a fitting or
 * nearest allowed type, and channel counts. Sizes and ranges come from one constant table searched
 * by type, and the type choices work on sets in which each type is one bit. The functions keep no
 * state, and unknown types or models give fixed results instead of errors.
 */
#include "pxlDataModel.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

struct TypeInfo {
  int type;
  int bytes;  // per element; 0 marks the packed bit type
  double min;
  double max;
};

constexpr TypeInfo kTypes[] = {
    {pxlDataBit, 0, 0.0, 1.0},
    {pxlDataUChar, 1, 0.0, 255.0},
    {pxlDataChar, 1, -128.0, 127.0},
    {pxlDataUShort, 2, 0.0, 65535.0},
    {pxlDataShort, 2, -32768.0, 32767.0},
    {pxlDataUInt, 4, 0.0, 4294967295.0},
    {pxlDataInt, 4, -2147483648.0, 2147483647.0},
    {pxlDataFloat, 4, -double(FLT_MAX), double(FLT_MAX)},
    {pxlDataDouble, 8, -DBL_MAX, DBL_MAX},
};

const TypeInfo* info(int type) {
  for (const TypeInfo& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

// Types that hold every value of the given one (before restriction to the allowed).
int holdersOf(int type) {
  // Holding is judged by range: Float is listed for the 32-bit integers although it rounds large
  // ones.
  switch (type) {
    case pxlDataBit: return pxlDataAllMask;
    case pxlDataUChar: return pxlDataAllMask & ~(pxlDataBit | pxlDataChar);
    case pxlDataChar: return pxlDataChar | pxlDataShort | pxlDataInt | pxlDataFloat | pxlDataDouble;
    case pxlDataUShort: return pxlDataUShort | pxlDataUInt | pxlDataInt | pxlDataFloat | pxlDataDouble;
    case pxlDataShort: return pxlDataShort | pxlDataInt | pxlDataFloat | pxlDataDouble;
    case pxlDataUInt: return pxlDataUInt | pxlDataFloat | pxlDataDouble;
    case pxlDataInt: return pxlDataInt | pxlDataFloat | pxlDataDouble;
    case pxlDataFloat: return pxlDataFloat | pxlDataDouble;
    default: return pxlDataDouble;
  }
}

// t names one type (a single bit) of the set.
bool inSet(uint32_t t, int set) { return t != 0 && (t & (t - 1)) == 0 && (t & uint32_t(set)) != 0; }

}  // namespace

int64_t pxlDataSize64(pxlDataType type, int64_t n) {
  const TypeInfo* t = info(type);
  if (!t || n <= 0) return 0;
  // Rounds up to whole bytes, so 9 bits take 2. Adding 7 before dividing could overflow for the
  // largest counts.
  if (t->bytes == 0) return n / 8 + (n % 8 != 0);
  // Checked by division because the product itself could overflow; the result sticks at the
  // maximum instead.
  if (n > std::numeric_limits<int64_t>::max() / t->bytes) return std::numeric_limits<int64_t>::max();
  return n * t->bytes;
}

int pxlDataSize(pxlDataType type, int n) {
  const int64_t bytes = pxlDataSize64(type, n);
  // Sizes beyond int are pinned to its maximum, so that value can also mean "larger".
  return bytes > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(bytes);
}

double pxlDataMin(pxlDataType type) {
  const TypeInfo* t = info(type);
  return t ? t->min : 0.0;
}

double pxlDataMax(pxlDataType type) {
  const TypeInfo* t = info(type);
  return t ? t->max : 0.0;
}

pxlDataType pxlDataTypeFromRange(double minimum, double maximum, int allowedMask) {
  // Fractions are dropped before the test: -0.5 to 255.7 counts as 0 to 255 and fits an unsigned
  // char.
  const double lo = std::trunc(minimum);
  const double hi = std::trunc(maximum);
  // Candidate order: narrowest first, unsigned before signed of one width.
  static constexpr int kOrder[] = {pxlDataBit, pxlDataUChar, pxlDataChar, pxlDataUShort,
                                   pxlDataShort, pxlDataUInt, pxlDataInt, pxlDataFloat};
  // The first allowed type that covers both ends wins. If all are allowed, 0 to 300 gives unsigned
  // short, while -1 to 200 skips the unsigned types and char and gives short.
  for (int type : kOrder) {
    if (!(allowedMask & type)) continue;
    const TypeInfo* t = info(type);
    if (lo >= t->min && hi <= t->max) return pxlDataType(type);
  }
  return (allowedMask & pxlDataDouble) ? pxlDataDouble : pxlDataType(0);
}

pxlDataType pxlDataClosestType(pxlDataType type, int allowedMask, int flags) {
  if (type < 0) return pxlDataType(0);  // no type; halving would never reach 0
  const bool isSigned = type == pxlDataChar || type == pxlDataShort || type == pxlDataInt ||
                        type == pxlDataFloat || type == pxlDataDouble;
  // The search stays within the type's own signedness unless a flag says otherwise, and
  // pxlClosestAnyClass outranks pxlClosestSigned.
  int cls = pxlDataUnsignedMask;
  if (flags & pxlClosestAnyClass)
    cls = pxlDataAllMask;
  else if ((flags & pxlClosestSigned) || isSigned)
    cls = pxlDataSignedMask;

  const int holders = holdersOf(type) & allowedMask;
  const int w = holders & cls;
  // Type 0 stops the widening at once instead of doubling 0 forever.
  uint32_t t = uint32_t(type);
  // Shifting left tries one type after another. Without an allowed holder there is nothing to
  // find, so the type is left as it is for the narrowing below.
  if (w != 0 && !(flags & pxlClosestNoWiden)) {
    while (t != 0 && t <= pxlDataDouble && !inSet(t, w)) t <<= 1;
  }
  if (inSet(t, w)) return pxlDataType(t);

  // No holder was reached, so values may no longer fit. The search goes down from the type,
  // dropping the class restriction if the class has no allowed member.
  int d = allowedMask & cls;
  if (d == 0) d = allowedMask;
  while (t != 0 && !inSet(t, d)) t >>= 1;
  // A result of 0 means that the downward search met no allowed type.
  return pxlDataType(t);
}

int pxlColorModelChans(pxlColorModel model) {
  switch (model) {
    case pxlCMNegative:
    case pxlCMLuminance:
    case pxlCMColorIndex: return 1;
    case pxlCMLuminanceAlpha: return 2;
    case pxlCMRGB:
    case pxlCMHSV:
    case pxlCMCMY:
    case pxlCMBGR:
    case pxlCMYCC: return 3;
    case pxlCMRGBA:
    case pxlCMCMYK:
    case pxlCMABGR: return 4;
    // 0 says that the model does not fix a count, while -1 marks an unknown model.
    case pxlCMMultiSpectral: return 0;
    default: return -1;
  }
}

int pxlColorModelHasAlpha(pxlColorModel model) {
  return model == pxlCMRGBA || model == pxlCMABGR || model == pxlCMLuminanceAlpha ? 1 : 0;
}

// Several models share a count, so this does not undo pxlColorModelChans: HSV has 3 channels, but
// 3 gives RGB. Counts outside 1 to 4, including 0, give multispectral.
pxlColorModel pxlColorModelFromChans(int chans) {
  switch (chans) {
    case 1: return pxlCMLuminance;
    case 2: return pxlCMLuminanceAlpha;
    case 3: return pxlCMRGB;
    case 4: return pxlCMRGBA;
    default: return pxlCMMultiSpectral;
  }
}
