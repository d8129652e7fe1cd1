/*
 * Checks how lookup tables turn a domain value into an entry of a channel, and how two colormap
 * types use the same reads and writes. Reads clamp to the nearest entry, while writes reject
 * positions outside the table, so a position can be readable and still refuse to be set. Ownership
 * is the other theme: copy construction shares entries, assignment duplicates them, and an array
 * passed in stays the caller's.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "pxlColormap.h"
#include "pxlKVRColormap.h"
#include "pxlLut.h"

namespace {

// Entry i holds the value i at a step of 255 / (256 - 1) = 1, so a value read back names the entry
// that was chosen.
pxlLut ramp256() {
  pxlLut lut(1, pxlDataUChar, 0, 255, 256);
  for (int i = 0; i < 256; ++i) lut.setVal(i, i, 0);
  return lut;
}

TEST(pxlLut, PicksTheNearestEntry) {
  const pxlLut lut = ramp256();
  // A half goes up: 127.5 + 0.5 = 128 selects entry 128, while 127.4 + 0.5 = 127.9 stays at 127.
  // Positions such as 1e300 must be limited while still doubles, because converting one that large
  // to an integer is undefined.
  struct Case {
    double at, entry;
  } cases[] = {{127.4, 127}, {127.5, 128}, {-3, 0}, {300, 255}, {0, 0}, {255, 255}, {1e300, 255}, {-1e300, 0}};
  for (const Case& c : cases) EXPECT_EQ(lut.getVal(c.at, 0), c.entry) << c.at;
  EXPECT_EQ(lut.getDomainStep(), 1.0);
  EXPECT_EQ(lut.getVal(5, 1), 0.0);  // bad channel
  EXPECT_EQ(lut.getVal(5, -1), 0.0);
}

TEST(pxlLut, EntriesSpreadOverTheDomain) {
  // Three entries make two steps of 0.5. A read at 0.24 gives 0.24 / 0.5 + 0.5 = 0.98, entry 0;
  // 0.26 gives 1.02, entry 1.
  pxlLut lut(1, pxlDataFloat, 0, 1, 3);
  const float entries[3] = {10, 20, 30};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(lut.setVal(entries[i], i * 0.5, 0), pxlSuccess);
  struct Case {
    double at, value;
  } cases[] = {{0, 10}, {0.5, 20}, {1, 30}, {0.24, 10}, {0.26, 20}, {0.74, 20}, {0.76, 30}};
  for (const Case& c : cases) EXPECT_EQ(lut.getVal(c.at, 0), c.value) << c.at;
  EXPECT_EQ(lut.getDomainStep(), 0.5);
}

TEST(pxlLut, SetValRoundsAndChecks) {
  pxlLut lut(2, pxlDataUChar, 0, 9, 10);
  // Values round with halves away from zero, then keep their low eight bits: 300 becomes 300 - 256
  // = 44, -2.5 becomes -3 and so 253, 255.5 becomes 256 and so 0.
  struct Case {
    double value, stored;
  } cases[] = {{300, 44}, {-2.5, 253}, {2.5, 3}, {2.4, 2}, {-0.4, 0}, {255.5, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(lut.setVal(c.value, 5, 0), pxlSuccess);
    EXPECT_EQ(lut.getVal(5, 0), c.stored) << c.value;
  }
  EXPECT_EQ(lut.setVal(1, 9.6, 0), pxlBadParams);  // more than half an entry past the last
  EXPECT_EQ(lut.getVal(9.6, 0), lut.getVal(9, 0));
  EXPECT_EQ(lut.setVal(1, -0.6, 0), pxlSuccess);  // -0.1 cuts toward zero: entry 0
  // -1.6 + 0.5 = -1.1 cuts to -1, which is no entry; writes below the domain fail only from -1.5
  // down.
  EXPECT_EQ(lut.setVal(1, -1.6, 0), pxlBadParams);
  EXPECT_EQ(lut.setVal(1, 3, 2), pxlBadParams);
  EXPECT_EQ(lut.setVal(1, 3, -1), pxlBadParams);
  EXPECT_EQ(lut.setVal(1, 9.4, 1), pxlSuccess);

  pxlLut bits(1, pxlDataBit, 0, 15, 16);
  bits.setVal(0.2, 3, 0);
  bits.setVal(0, 4, 0);
  EXPECT_EQ(bits.getVal(3, 0), 1.0);  // any non-zero value sets a bit
  EXPECT_EQ(bits.getVal(4, 0), 0.0);
}

TEST(pxlLut, SetDomain) {
  pxlLut lut = ramp256();
  EXPECT_EQ(lut.setDomain(5, 5), pxlBadParams);
  EXPECT_EQ(lut.getDomainMin(), 0.0);
  EXPECT_EQ(lut.getDomainMax(), 255.0);
  EXPECT_EQ(lut.setDomain(0, 1), pxlSuccess);
  // The 256 entries now lie 1/255 apart, so 0.5 falls at 127.5 and the half goes up to 128.
  EXPECT_EQ(lut.getVal(0.5, 0), 128.0);
  double lo = 0, hi = 0;
  lut.getDomain(lo, hi);
  EXPECT_EQ(hi, 1.0);
}

TEST(pxlLut, CopiesShareAndAssignmentsOwn) {
  pxlLut original = ramp256();
  pxlLut shared(original);
  EXPECT_EQ(shared.getData(), original.getData());
  shared.setVal(7, 10, 0);
  EXPECT_EQ(original.getVal(10, 0), 7.0);

  pxlLut own;
  own = original;
  EXPECT_NE(own.getData(), original.getData());
  EXPECT_EQ(own.getVal(10, 0), 7.0);
  EXPECT_EQ(own.isDiff(original), 0);
  own.setVal(8, 10, 0);
  EXPECT_EQ(original.getVal(10, 0), 7.0);
  EXPECT_EQ(own.isDiff(original), 1);

  // Assigning from a table that shares our own entries keeps them readable.
  pxlLut a = ramp256();
  pxlLut view(a);
  a = view;
  EXPECT_EQ(a.getVal(200, 0), 200.0);
  a = a;
  EXPECT_EQ(a.getVal(200, 0), 200.0);
}

TEST(pxlLut, IsDiffComparesShapeAndValues) {
  EXPECT_EQ(pxlLut(1, pxlDataUChar, 0, 3, 4).isDiff(pxlLut(2, pxlDataUChar, 0, 3, 4)), 1);
  EXPECT_EQ(pxlLut(1, pxlDataUChar, 0, 3, 4).isDiff(pxlLut(1, pxlDataUChar, 0, 4, 5)), 1);
  // The same numbers are stored in one-byte and two-byte entries, so equality has to come from the
  // values read, not from the raw bytes.
  pxlLut a(1, pxlDataUChar, 0, 3, 4), b(1, pxlDataShort, 0, 3, 4);
  for (int i = 0; i < 4; ++i) {
    a.setVal(i, i, 0);
    b.setVal(i, i, 0);
  }
  EXPECT_EQ(a.isDiff(b), 0);  // types are not compared as such
}

TEST(pxlLut, RangeOverEveryEntry) {
  pxlLut lut(1, pxlDataUChar, 0, 3, 4);
  const double values[4] = {7, 1, 9, 4};
  for (int i = 0; i < 4; ++i) lut.setVal(values[i], i, 0);
  double lo = 0, hi = 0;
  lut.getRange(lo, hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 9.0);

  // With no channels nothing is scanned, and the limits keep their starting values: the largest
  // short as minimum, the smallest as maximum. Here lo greater than hi means no entries.
  pxlLut none(0, pxlDataShort, 0, 3, 4);
  none.getRange(lo, hi);
  EXPECT_EQ(lo, 32767.0);
  EXPECT_EQ(hi, -32768.0);
}

TEST(pxlLut, ColumnAndOriginAddresses) {
  // Columns lie one after another, each 10 entries of 2 bytes, so column 2 starts 2 * 10 * 2 = 40
  // bytes in.
  pxlLut lut(3, pxlDataUShort, 10, 19, 10);
  unsigned char* base = static_cast<unsigned char*>(lut.getData());
  EXPECT_EQ(lut.getChan(0), base);
  EXPECT_EQ(lut.getChan(2), base + 2 * 10 * 2);
  EXPECT_EQ(lut.getChan(3), base + 3 * 10 * 2);  // the end of the last column
  EXPECT_EQ(lut.getChan(4), nullptr);
  EXPECT_EQ(lut.getChan(-1), nullptr);
  // Domain value 0 selects entry floor(0.5 - 10) = -10: before the column.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(lut.getOrigin(1)), reinterpret_cast<uintptr_t>(base) + (10 - 10) * 2);
}

TEST(pxlLut, CallerDataIsUsedNotOwned) {
  unsigned char mine[4] = {4, 3, 2, 1};
  {
    pxlLut lut(mine, 1, pxlDataUChar, 0, 3, 4);
    EXPECT_EQ(lut.getData(), mine);
    EXPECT_EQ(lut.getVal(1, 0), 3.0);
    unsigned char other[4] = {9, 9, 9, 9};
    lut.setData(other);
    EXPECT_EQ(lut.getVal(1, 0), 9.0);
    // Puts the first array back so that the destructor runs while the table points at mine, the
    // case the final check covers.
    lut.setData(mine);
  }  // destroying the table leaves the caller's array alone
  EXPECT_EQ(mine[0], 4);
}

TEST(pxlLut, TypelessTableBecomesDouble) {
  // Type 0 leaves the entry size open until the first write settles it as double; entries not yet
  // written read as zero.
  pxlLut lut(1, pxlDataType(0), 0, 3, 4);
  EXPECT_EQ(lut.setVal(2.25, 1, 0), pxlSuccess);
  EXPECT_EQ(lut.getDataType(), pxlDataDouble);
  EXPECT_EQ(lut.getVal(1, 0), 2.25);
  EXPECT_EQ(lut.getVal(2, 0), 0.0);

  double callers[4] = {};
  pxlLut borrowed(callers, 1, pxlDataType(0), 0, 3, 4);
  EXPECT_EQ(borrowed.setVal(1, 1, 0), pxlBadParams);  // size of the caller's buffer unknown
}

TEST(pxlColormap, OneEntryPerValue) {
  pxlColormap map(3, pxlDataUChar, 0, 255);
  EXPECT_EQ(map.getLength(), 256);
  EXPECT_EQ(map.getNumChans(), 3);
  EXPECT_EQ(map.getDomainStep(), 1.0);

  pxlColormap backwards(3, pxlDataUChar, 10, 9);
  EXPECT_EQ(backwards.getLength(), 0);
  EXPECT_EQ(backwards.getData(), nullptr);
  EXPECT_EQ(backwards.getVal(10, 0), 0.0);  // no entries to read
  EXPECT_EQ(backwards.setVal(1, 10, 0), pxlBadParams);

  // The span from the lowest to the highest int holds 2^32 values, more than an int length can
  // count, so the map stays empty.
  pxlColormap wide(1, pxlDataUChar, -2147483647 - 1, 2147483647);  // too many entries
  EXPECT_EQ(wide.getLength(), 0);
  EXPECT_EQ(wide.getDomainMin(), 0.0);
}

TEST(pxlKVRColormap, BuiltInEntries) {
  const pxlKVRColormap map;
  EXPECT_EQ(map.getLength(), 224);
  EXPECT_EQ(map.getNumChans(), 3);
  struct Case {
    int index, r, g, b;
  } cases[] = {{32, 10, 10, 10}, {33, 20, 20, 20}, {55, 244, 244, 244}, {56, 0, 0, 0},
               {63, 0, 255, 0},  {64, 63, 0, 0},    {96, 0, 0, 63},     {255, 255, 255, 255},
               {0, 10, 10, 10}};  // below 32: entry 32
  for (const Case& c : cases) {
    EXPECT_EQ(map.getVal(c.index, 0), c.r) << c.index;
    EXPECT_EQ(map.getVal(c.index, 1), c.g) << c.index;
    EXPECT_EQ(map.getVal(c.index, 2), c.b) << c.index;
  }
  // Each map owns its entries: changing one leaves the next one built as it was.
  pxlKVRColormap changed;
  EXPECT_EQ(changed.setVal(1, 40, 0), pxlSuccess);
  EXPECT_EQ(pxlKVRColormap().getVal(40, 0), map.getVal(40, 0));
}

}  // namespace
