/*
 * Checks pixel conversion between pairs of pxlConverter views, where assigning one converter to
 * another moves pixels from the right-hand buffer into the left-hand one. A view ties a buffer to
 * a data type, channel order, size and origin, and the two views meet in shared coordinates.
 * Elements outside their overlap or clip boxes, inside a mask, or missing from a channel list must
 * keep their old value, so several cases prefill the destination with a marker. Tests wrapped in
 * withBothPaths run twice, because raw copies and conversion kernels have to give the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "pxlConverter.h"
#include "pxlOrientationMap.h"
#include "pxlPixel.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs a case once with the raw fast copies and once through the kernels only.
template <class F>
void withBothPaths(F f) {
  // A failed ASSERT inside f returns from f only, so the loop still goes on to the second path and
  // the switch is still restored afterwards.
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast copies on" : "kernels only");
    pxlConverter::setFastCopies(fast);
    f();
  }
  // The switch is static and outlives the test, so without this reset later tests would run on the
  // kernels alone.
  pxlConverter::setFastCopies(true);
}

TEST(pxlConverter, OneChannelBuffersUseTheSeparateOrder) {
  unsigned char buf[1];
  // One byte of storage is enough because only strides are read and no pixel is touched. With one
  // channel, interleaved and separate layouts coincide, and the converter settles on separate: a
  // channel plane is 7 * 5 = 35 elements, and so is a z slice.
  pxlConverter c(buf, pxlDataUChar, pxlOrderInterleaved, 1, nullptr, 7, 5, 3, 0, 0, 0, 0);
  EXPECT_EQ(c.getOrder(), pxlOrderSeparate);
  EXPECT_EQ(c.getXStride(), 1);
  EXPECT_EQ(c.getYStride(), 7);
  EXPECT_EQ(c.getChanStride(), 35);
  EXPECT_EQ(c.getZStride(), 35);
}

TEST(pxlConverter, StridesPerOrderTransposeAndFlip) {
  // nx 4, ny 5, nz 2, nc 3.
  struct Case {
    // Strides count elements. Interleaved gives x = 3 channels and y = 3 * 4 = 12; transposing
    // makes y the fast axis, so y = 3 and x = 3 * 5 = 15. Sequential keeps one row per channel,
    // hence a channel stride of 4, or 5 when transposed. A slice holds 4 * 5 * 3 = 60 elements in
    // each case. A flip negates the stride of its own axis, also after transposition, as the last
    // case shows with y = -1.
    pxlOrder order;
    int transpose, flip;
    ptrdiff_t chan, x, y, z;
  } cases[] = {
      {pxlOrderInterleaved, 0, 0, 1, 3, 12, 60},   {pxlOrderInterleaved, 1, 0, 1, 15, 3, 60},
      {pxlOrderSequential, 0, 0, 4, 1, 12, 60},    {pxlOrderSequential, 1, 0, 5, 15, 1, 60},
      {pxlOrderSeparate, 0, 0, 20, 1, 4, 60},      {pxlOrderSeparate, 1, 0, 20, 5, 1, 60},
      {pxlOrderInterleaved, 0, pxlFlipXY, 1, -3, -12, 60}, {pxlOrderSeparate, 1, pxlFlipY, 20, 5, -1, 60},
  };
  unsigned char buf[1];
  for (const Case& c : cases) {
    pxlConverter v(buf, pxlDataUChar, c.order, 3, nullptr, 4, 5, 2, 0, 0, 0, 0);
    v.setTransposeXY(c.transpose);
    v.setFlip(pxlFlip(c.flip));
    v.setFlip(pxlFlip(c.flip));  // setting a flip twice does not undo it
    EXPECT_EQ(v.getChanStride(), c.chan) << c.order << " t" << c.transpose;
    EXPECT_EQ(v.getXStride(), c.x) << c.order << " t" << c.transpose;
    EXPECT_EQ(v.getYStride(), c.y) << c.order << " t" << c.transpose;
    EXPECT_EQ(v.getZStride(), c.z) << c.order << " t" << c.transpose;
  }
}

TEST(pxlConverter, FlipXMirrorsColumns) {
  withBothPaths([] {
    Bytes src(10), dst(10, 0);
    std::iota(src.begin(), src.end(), 0);
    // Both views start at x = 3 and so cover columns 3 to 12. Coordinates are relative to the
    // origin, so column 3 is element 0 in the source but element 9 in the flipped destination.
    pxlConverter s(src.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 10, 1, 1, 3, 0, 0, 0);
    pxlConverter d(dst.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 10, 1, 1, 3, 0, 0, 0);
    d.setFlip(pxlFlipX);
    d = s;
    for (int x = 3; x < 13; ++x) EXPECT_EQ(dst[size_t(9 - (x - 3))], src[size_t(x - 3)]) << x;
    // offsetOf takes shared coordinates and already includes the flip, so results stay within the
    // buffer even though the x stride is negative.
    EXPECT_EQ(d.offsetOf(3, 0, 0, 0), 9);
    EXPECT_EQ(d.offsetOf(12, 0, 0, 0), 0);
  });
}

// What pxlFile::getTile does for an upper-left file read into a lower-left buffer:
// map the block, set the flip bits on the caller's side, assign page to caller.
TEST(pxlConverter, UpperLeftIntoLowerLeftReversesRows) {
  withBothPaths([] {
    const int w = 5, h = 4, nc = 3;
    Bytes page(size_t(w * h * nc));
    std::iota(page.begin(), page.end(), 0);
    // The first type matches the page and the second makes the same values widen to 16 bits, so
    // equal and differing types are both covered.
    for (pxlDataType callerType : {pxlDataUChar, pxlDataUShort}) {
      pxlTile3D<int> block(0, 0, 0, w, h, 1);
      int flip = 0, transpose = 0;
      // pxlMapTile rewrites block in place, which is why the caller's view is built from block
      // afterwards. The block spans the whole image, so its origin stays 0: 4 - 0 - 4 = 0.
      pxlMapTile(pxlOrientLowerLeft, block, flip, transpose, pxlOrientUpperLeft, pxlSize(w, h, 1, nc));
      ASSERT_EQ(flip, pxlFlipY);
      std::vector<uint16_t> caller16(size_t(w * h * nc));
      Bytes caller8(size_t(w * h * nc));
      void* out = callerType == pxlDataUChar ? static_cast<void*>(caller8.data()) : caller16.data();
      pxlConverter pageSide(page.data(), pxlDataUChar, pxlOrderInterleaved, nc, nullptr, w, h, 1, 0, 0, 0, 0);
      pxlConverter callerSide(out, callerType, pxlOrderInterleaved, nc, nullptr, block.nx, block.ny, block.nz,
                              block.x, block.y, block.z, 0);
      // Only the caller's view is flipped. The page keeps its own row order, and flipping both
      // sides would cancel out.
      callerSide.setFlip(pxlFlip(flip));
      callerSide.setTransposeXY(transpose);
      callerSide = pageSide;
      for (int row = 0; row < h; ++row)
        for (int k = 0; k < w * nc; ++k) {
          const int expected = page[size_t(row * w * nc + k)];
          // File row 0 lands in the last buffer row: (4 - 1 - 0) * 15 puts its first element at
          // 45.
          const size_t at = size_t((h - 1 - row) * w * nc + k);
          const int got = callerType == pxlDataUChar ? caller8[at] : caller16[at];
          ASSERT_EQ(got, expected) << "file row " << row << " element " << k;
        }
    }
  });
}

// A converter copy into the middle of a larger tile leaves the rest untouched.
TEST(pxlConverter, CopyIntoTheMiddleOfATileLeavesTheRestUntouched) {
  withBothPaths([] {
    for (pxlOrder order : {pxlOrderInterleaved, pxlOrderSequential, pxlOrderSeparate}) {
      SCOPED_TRACE(order);
      const int W = 8, H = 6, D = 2, nc = 3;
      // The small block holds 1 to 36, so the filler 0xEE can't be mistaken for a copied value,
      // and both a missed and a stray write show up.
      Bytes tile(size_t(W * H * D * nc), 0xEE);
      const int bx = 2, by = 1, bz = 1, bw = 3, bh = 4;
      Bytes small(size_t(bw * bh * nc));
      std::iota(small.begin(), small.end(), 1);
      // The block's origin places it at x 2 to 4, y 1 to 4, z 1 of the tile. In interleaved order
      // its first element goes to 2 * 3 + 1 * 24 + 1 * 144 = 174.
      pxlConverter s(small.data(), pxlDataUChar, order, nc, nullptr, bw, bh, 1, bx, by, bz, 0);
      pxlConverter d(tile.data(), pxlDataUChar, order, nc, nullptr, W, H, D, 0, 0, 0, 0);
      d = s;
      for (int z = 0; z < D; ++z)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            for (int k = 0; k < nc; ++k) {
              const bool inside = z == bz && x >= bx && x < bx + bw && y >= by && y < by + bh;
              const unsigned char got = tile[size_t(d.offsetOf(x, y, z, k))];
              // s.offsetOf is evaluated only inside the box, since coordinates beyond it would
              // index outside small.
              const unsigned char want = inside ? small[size_t(s.offsetOf(x, y, z, k))] : 0xEE;
              ASSERT_EQ(got, want) << x << "," << y << "," << z << " c" << k;
            }
    }
  });
}

TEST(pxlConverter, ChannelListsSkipChannels) {
  withBothPaths([] {
    // Destination list with -1: that channel keeps its value.
    const unsigned char src[6] = {1, 2, 3, 4, 5, 6};  // two RGB pixels
    unsigned char dst[6] = {9, 9, 9, 9, 9, 9};
    // Entry i names the channel stored at position i of a pixel. Position 0 asks for channel 2 and
    // gets 3, position 1 asks for nothing and keeps 9, and position 2 asks for channel 0 and gets
    // 1.
    const int dstList[3] = {2, -1, 0};
    pxlConverter s(const_cast<unsigned char*>(src), pxlDataUChar, pxlOrderInterleaved, 3, nullptr, 2, 1, 1, 0, 0, 0, 0);
    pxlConverter d(dst, pxlDataUChar, pxlOrderInterleaved, 3, dstList, 2, 1, 1, 0, 0, 0, 0);
    d = s;
    const unsigned char want[6] = {3, 9, 1, 6, 9, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], want[i]) << i;

    // Equal lists that both hold -1 still leave that channel alone.
    unsigned char dst2[6] = {9, 9, 9, 9, 9, 9};
    // Equal lists and layouts look fit for copying whole rows, but that would overwrite the
    // skipped positions 1 and 4 with 2 and 5.
    const int same[3] = {0, -1, 2};
    pxlConverter s2(const_cast<unsigned char*>(src), pxlDataUChar, pxlOrderInterleaved, 3, same, 2, 1, 1, 0, 0, 0, 0);
    pxlConverter d2(dst2, pxlDataUChar, pxlOrderInterleaved, 3, same, 2, 1, 1, 0, 0, 0, 0);
    d2 = s2;
    const unsigned char want2[6] = {1, 9, 3, 4, 9, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst2[i], want2[i]) << i;

    // Source list lacking a requested channel: that destination channel is untouched.
    unsigned char dst3[6] = {9, 9, 9, 9, 9, 9};
    // The third source position holds channel 5, which the destination lacks, and no source
    // position holds channel 2, so destination position 2 keeps its 9.
    const int srcList[3] = {0, 1, 5};
    pxlConverter s3(const_cast<unsigned char*>(src), pxlDataUChar, pxlOrderInterleaved, 3, srcList, 2, 1, 1, 0, 0, 0, 0);
    pxlConverter d3(dst3, pxlDataUChar, pxlOrderInterleaved, 3, nullptr, 2, 1, 1, 0, 0, 0, 0);
    d3 = s3;
    const unsigned char want3[6] = {1, 2, 9, 4, 5, 9};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst3[i], want3[i]) << i;

    // Channel offsets without lists: destination channels 1..3 take source channels 0..2 of offset 1.
    unsigned char dst4[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // The last argument is the channel origin: the source spans channels 1 to 3 and the
    // destination 0 to 3. Channel 0 lies outside the overlap, so elements 0 and 4 stay 9.
    pxlConverter s4(const_cast<unsigned char*>(src), pxlDataUChar, pxlOrderInterleaved, 3, nullptr, 2, 1, 1, 0, 0, 0, 1);
    pxlConverter d4(dst4, pxlDataUChar, pxlOrderInterleaved, 4, nullptr, 2, 1, 1, 0, 0, 0, 0);
    d4 = s4;
    const unsigned char want4[8] = {9, 1, 2, 3, 9, 4, 5, 6};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst4[i], want4[i]) << i;
  });
}

TEST(pxlConverter, ConstantPixelsFillAndWiden) {
  const unsigned char grey = 77;
  pxlPixel g(pxlDataUChar, 1, &grey);
  pxlConverter c(g, nullptr, nullptr, 0);
  EXPECT_EQ(c.getOrder(), pxlOrderSeparate);
  EXPECT_EQ(c.isConstant(), 1);
  // The prefill of 1 differs from 77, so an element the fill misses is noticed.
  std::vector<uint16_t> rgb(2 * 2 * 3, 1);
  pxlConverter d(rgb.data(), pxlDataUShort, pxlOrderInterleaved, 3, nullptr, 2, 2, 1, 0, 0, 0, 0);
  d = c;
  for (uint16_t v : rgb) EXPECT_EQ(v, 77);
  // The source keeps its own pixel, type and count.
  EXPECT_EQ(c.getNumChans(), 1);
  EXPECT_EQ(c.getDataType(), pxlDataUChar);
  // The pointers are equal, so the converter refers to the pixel's storage and the pixel has to
  // outlive the converter's use.
  EXPECT_EQ(c.getData(), g.getData());

  const unsigned char three[3] = {10, 20, 30};
  pxlPixel p(pxlDataUChar, 3, three);
  pxlConverter c3(p, nullptr, nullptr, 0);
  // Without a channel list, a destination channel beyond the pixel's last one repeats that last
  // value, so channel 3 receives 30.
  Bytes rgba(2 * 4, 0);
  pxlConverter d4(rgba.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, 2, 1, 1, 0, 0, 0, 0);
  d4 = c3;
  const unsigned char want[8] = {10, 20, 30, 30, 10, 20, 30, 30};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rgba[size_t(i)], want[i]) << i;
  EXPECT_EQ(c3.getNumChans(), 3);
}

TEST(pxlConverter, ConstantTurnedInterleavedStillFillsEveryChannel) {
  // setData with a pixel keeps the previous order; an interleaved constant must not
  // spread its first element over every channel of a row.
  const unsigned char rgb[3] = {1, 2, 3};
  pxlPixel p(pxlDataUChar, 3, rgb);
  Bytes unused(3);
  pxlConverter c(unused.data(), pxlDataUChar, pxlOrderInterleaved, 3, nullptr, 1, 1, 1, 0, 0, 0, 0);
  c.setData(p, nullptr, 0);
  Bytes out(4 * 3, 0);
  pxlConverter d(out.data(), pxlDataUChar, pxlOrderInterleaved, 3, nullptr, 4, 1, 1, 0, 0, 0, 0);
  d = c;
  // The pattern 1, 2, 3 must repeat for each of the four pixels; for example element 4 is rgb[1] =
  // 2.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[size_t(i)], rgb[i % 3]) << i;
}

TEST(pxlConverter, ConstantWithListAndFewerChannels) {
  // Pixel channel 0 feeds channel 2, pixel channel 1 feeds channel 0; channels 1
  // and 3 have no list entry and stay untouched.
  const unsigned char two[2] = {50, 60};
  pxlPixel p(pxlDataUChar, 2, two);
  // Unlike a constant without a list, the last pixel channel isn't repeated here: a list limits
  // the fill to the channels it names.
  const int list[2] = {2, 0};
  pxlConverter c(p, nullptr, list, 0);
  Bytes out(4, 9);
  pxlConverter d(out.data(), pxlDataUChar, pxlOrderInterleaved, 4, nullptr, 1, 1, 1, 0, 0, 0, 0);
  d = c;
  const unsigned char want[4] = {60, 9, 50, 9};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[size_t(i)], want[i]) << i;
}

TEST(pxlConverter, SourceMaskLeavesItsBoxUntouched) {
  withBothPaths([] {
    const int W = 6, H = 5, D = 3;
    Bytes src(size_t(W * H * D), 1);
    pxlConverter s(src.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, W, H, D, 0, 0, 0, 0);

    // A mask covering the whole region converts nothing.
    Bytes dst(size_t(W * H * D), 0);
    pxlConverter d(dst.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, W, H, D, 0, 0, 0, 0);
    // The mask reaches one element past the region on each side, so a mask needn't lie within the
    // buffer to cover it.
    const pxlTile3D<int> all(-1, -1, -1, W + 2, H + 2, D + 2);
    s.setMask(&all);
    d = s;
    for (unsigned char v : dst) ASSERT_EQ(v, 0);

    // A mask in the middle: exactly the middle stays, the six boxes around it convert.
    const pxlTile3D<int> middle(2, 1, 1, 2, 3, 1);
    s.setMask(&middle);
    d = s;
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool masked = x >= 2 && x < 4 && y >= 1 && y < 4 && z == 1;
          ASSERT_EQ(dst[size_t(d.offsetOf(x, y, z, 0))], masked ? 0 : 1) << x << "," << y << "," << z;
        }

    // A mask that misses the region converts it whole.
    Bytes dst2(size_t(W * H * D), 0);
    pxlConverter d2(dst2.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, W, H, D, 0, 0, 0, 0);
    const pxlTile3D<int> outside(20, 20, 0, 2, 2, 1);
    s.setMask(&outside);
    d2 = s;
    for (unsigned char v : dst2) ASSERT_EQ(v, 1);
  });
}

TEST(pxlConverter, CheckMask) {
  unsigned char b[1];
  pxlConverter c(b, pxlDataUChar, pxlOrderSeparate, 1, nullptr, 1, 1, 1, 0, 0, 0, 0);
  // The block spans 2 to 5 in x and y. The result depends on this block and the mask, not on the
  // converter's own 1 x 1 size.
  const pxlTile3D<int> block(2, 2, 0, 4, 4, 1);
  EXPECT_EQ(c.checkMask(block), pxlFillNone);  // no mask
  // The box miss begins at x = 6, directly after the block's last column, so touching edges don't
  // count as overlap. The box flat covers x and y but has no depth, and an empty mask hides
  // nothing.
  const pxlTile3D<int> cover(0, 0, 0, 10, 10, 1), part(4, 4, 0, 10, 10, 1), miss(6, 2, 0, 3, 3, 1),
      flat(0, 0, 0, 10, 10, 0);
  c.setMask(&cover);
  EXPECT_EQ(c.checkMask(block), pxlFillAll);
  c.setMask(&part);
  EXPECT_EQ(c.checkMask(block), pxlFillPartial);
  c.setMask(&miss);
  EXPECT_EQ(c.checkMask(block), pxlFillNone);
  c.setMask(&flat);
  EXPECT_EQ(c.checkMask(block), pxlFillNone);
  c.setMask(nullptr);
  EXPECT_EQ(c.getMask(), pxlTile3D<int>(0, 0, 0, 0, 0, 0));
}

TEST(pxlConverter, ClipBoxes) {
  withBothPaths([] {
    Bytes src(16, 5), dst(16, 0);
    pxlConverter s(src.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 4, 4, 1, 0, 0, 0, 0);
    pxlConverter d(dst.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 4, 4, 1, 0, 0, 0, 0);
    d.setClip(1, 1, 0, 2, 0, 1);  // zero size: ignored
    EXPECT_EQ(d.isClipActive(), 0);
    d.setClip(1, 1, 0, 2, 2, 1);
    EXPECT_EQ(d.isClipActive(), 1);
    // Clips on both sides combine. The destination allows x 1 to 2 and y 1 to 2, the source x from
    // 2 on, which leaves column 2 in rows 1 and 2. The source clip may extend past its buffer.
    s.setClip(2, 0, 0, 5, 5, 1);
    d = s;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst[size_t(y * 4 + x)], (x == 2 && (y == 1 || y == 2)) ? 5 : 0) << x << "," << y;
  });
}

TEST(pxlConverter, SignedAndUnsignedBytesCopyUnchanged) {
  withBothPaths([] {
    // Signed to unsigned bytes keeps the bit pattern rather than clamping negatives to 0, so -1
    // becomes 255 and -128 becomes 128.
    const signed char src[4] = {-1, -128, 127, 0};
    Bytes dst(4, 0);
    pxlConverter s(const_cast<signed char*>(src), pxlDataChar, pxlOrderInterleaved, 2, nullptr, 2, 1, 1, 0, 0, 0, 0);
    pxlConverter d(dst.data(), pxlDataUChar, pxlOrderInterleaved, 2, nullptr, 2, 1, 1, 0, 0, 0, 0);
    d = s;
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(dst[1], 128);
    EXPECT_EQ(dst[2], 127);
    EXPECT_EQ(dst[3], 0);
  });
}

TEST(pxlConverter, NothingOverlapsNothingConverts) {
  Bytes src(4, 1), dst(4, 0);
  // The source covers 10 to 11 in x and y, the destination 0 to 1, so the overlap is empty.
  pxlConverter s(src.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 2, 2, 1, 10, 10, 0, 0);
  pxlConverter d(dst.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 2, 2, 1, 0, 0, 0, 0);
  d = s;
  for (unsigned char v : dst) EXPECT_EQ(v, 0);
  // Unknown data types convert nothing either.
  pxlConverter u(src.data(), pxlDataType(3), pxlOrderSeparate, 1, nullptr, 2, 2, 1, 0, 0, 0, 0);
  d = u;
  for (unsigned char v : dst) EXPECT_EQ(v, 0);
  pxlConverter du(dst.data(), pxlDataType(0), pxlOrderSeparate, 1, nullptr, 2, 2, 1, 0, 0, 0, 0);
  pxlConverter s0(src.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 2, 2, 1, 0, 0, 0, 0);
  du = s0;
  for (unsigned char v : dst) EXPECT_EQ(v, 0);
}

TEST(pxlConverter, RetargetingWithSetDataOriginAndTile) {
  Bytes page1(4, 1), page2(4, 2), out(8, 0);
  pxlConverter caller(out.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 4, 2, 1, 0, 0, 0, 0);
  pxlConverter page(page1.data(), pxlDataUChar, pxlOrderSeparate, 1, nullptr, 2, 2, 1, 0, 0, 0, 0);
  caller = page;
  // One converter can serve page after page: the new data and the new origin must both be set
  // before the next assignment, which then fills columns 2 and 3 and leaves 0 and 1 as they were.
  page.setData(page2.data());
  page.setOrigin(2, 0, 0, 0);
  caller = page;
  const unsigned char want[8] = {1, 1, 2, 2, 1, 1, 2, 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[size_t(i)], want[i]) << i;
  // A new size recomputes the strides, so the y stride goes from 2 to 4; the 4 x 1 tile still fits
  // the 4 bytes of page2.
  page.setTile(0, 1, 0, 4, 1, 1);
  EXPECT_EQ(page.getYStride(), 4);
}

}  // namespace
