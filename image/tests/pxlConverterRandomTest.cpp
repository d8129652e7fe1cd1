// Randomised layouts: the raw fast copies, the element kernels and a plain
// per-element model of the conversion must all agree.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "detail/pxlElementIO.h"
#include "pxlConverter.h"
#include "pxlDataModel.h"

namespace {

// makePair picks from this table by index 0 to 8, and from kOrders by 0 to 2, so a new entry is
// not used until those bounds change.
const pxlDataType kTypes[] = {pxlDataBit,  pxlDataUChar, pxlDataChar,  pxlDataUShort, pxlDataShort,
                              pxlDataUInt, pxlDataInt,   pxlDataFloat, pxlDataDouble};
const pxlOrder kOrders[] = {pxlOrderInterleaved, pxlOrderSequential, pxlOrderSeparate};

// One side of a conversion with its own storage. Copying a Side copies its bytes too, which lets
// several conversions start from the same destination.
struct Side {
  pxlDataType type;
  pxlOrder order;
  int nc;
  std::vector<int> list;  // empty: no list
  // The number of the first channel when there is no list: offset 1 with three channels means
  // channels 1, 2 and 3.
  int chanOffset;
  pxlTile3D<int> block;
  int flip, transpose;
  bool clip;
  pxlTile3D<int> clipBox;
  bool mask;
  pxlTile3D<int> maskBox;
  std::vector<unsigned char> bytes;

  // The converter works directly on this object's bytes, so the Side must outlive it and bytes
  // must not be resized meanwhile.
  pxlConverter make() {
    pxlConverter c(bytes.data(), type, order, nc, list.empty() ? nullptr : list.data(), block.nx, block.ny, block.nz,
                   block.x, block.y, block.z, chanOffset);
    c.setFlip(pxlFlip(flip));
    c.setTransposeXY(transpose);
    if (clip) c.setClip(clipBox.x, clipBox.y, clipBox.z, clipBox.nx, clipBox.ny, clipBox.nz);
    if (mask) c.setMask(&maskBox);
    return c;
  }
};

// Every choice comes from one seeded engine, so a run can be repeated. An extra pick shifts all
// later layouts, and another compiler or standard library may produce different ones from the same
// seed.
class Layouts {
 public:
  explicit Layouts(uint32_t seed) : rng_(seed) {}

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  // Sizes start at 1, so a box is never empty. The small offsets let two boxes overlap fully,
  // partly or not at all.
  pxlTile3D<int> box(int maxSize) {
    return pxlTile3D<int>(pick(-3, 3), pick(-3, 3), pick(-1, 1), pick(1, maxSize), pick(1, maxSize), pick(1, 3));
  }

  // Mostly layouts the fast copies accept, with enough variety to reach the kernels.
  void makePair(Side& src, Side& dst) {
    dst.type = kTypes[pick(0, 8)];
    // About half the pairs share a type and up to a fifth are signed/unsigned partners, which have
    // the same width. Bit and floating types have no partner and fall through to a free choice.
    const int r = pick(0, 9);
    if (r < 5)
      src.type = dst.type;
    else if (r < 7 && dst.type != pxlDataBit && dst.type != pxlDataFloat && dst.type != pxlDataDouble)
      src.type = pxlDataType(dst.type == pxlDataUChar || dst.type == pxlDataUShort || dst.type == pxlDataUInt
                                 ? dst.type * 2
                                 : dst.type / 2);  // the signed/unsigned partner
    else
      src.type = kTypes[pick(0, 8)];
    for (Side* s : {&src, &dst}) {
      s->order = kOrders[pick(0, 2)];
      // Eight or sixteen channels make a bit pixel fill whole bytes; the other counts leave pixels
      // that start in the middle of a byte.
      s->nc = (s->type == pxlDataBit && chance(60)) ? 8 * pick(1, 2) : pick(1, 4);
      s->chanOffset = chance(80) ? 0 : pick(0, 2);
      s->flip = chance(70) ? 0 : pick(1, 3);
      s->transpose = chance(80) ? 0 : 1;
      s->clip = chance(25);
      s->clipBox = box(8);
      s->mask = false;
    }
    // These follow the loop because it would overwrite them. Matching sides are what the fast
    // copies need, and independent draws would seldom give them.
    if (chance(60)) dst.order = src.order;
    if (chance(50)) dst.nc = src.nc;
    if (chance(50)) dst.chanOffset = src.chanOffset;
    // Lists: a permutation, sometimes with gaps (-1) or a shared list on both sides.
    for (Side* s : {&src, &dst}) {
      s->list.clear();
      if (chance(20)) {
        // Numbers are drawn one by one, so they may repeat, and with values up to nc + 1 some may
        // not exist on the other side.
        for (int i = 0; i < s->nc; ++i) s->list.push_back(chance(15) ? -1 : pick(0, s->nc + 1));
      }
    }
    // A list must have nc entries, hence the equal counts. An empty source list also clears the
    // destination's.
    if (chance(10) && src.nc == dst.nc) dst.list = src.list;
    src.block = box(7);
    dst.block = chance(40) ? src.block : box(9);
    src.mask = chance(20);
    src.maskBox = box(4);
    // Runs once type, channel count and block are settled, since together they give the buffer
    // size.
    for (Side* s : {&src, &dst}) {
      const int64_t elements = int64_t(s->block.nx) * s->block.ny * s->block.nz * s->nc;
      s->bytes.assign(size_t(pxlDataSize64(s->type, elements)), 0);
    }
    // Source elements: small signed values so that every type holds something readable.
    const int64_t srcElements = int64_t(src.block.nx) * src.block.ny * src.block.nz * src.nc;
    for (int64_t i = 0; i < srcElements; ++i)
      pxl_detail::storeDouble(src.type, src.bytes.data(), i, double(pick(-300, 300)) + (chance(30) ? 0.5 : 0.0));
    // Random contents make a stray write visible: elements that are masked, clipped or unmatched
    // must keep these bytes.
    for (unsigned char& b : dst.bytes) b = static_cast<unsigned char>(pick(0, 255));
  }

 private:
  std::mt19937 rng_;
};

// The upper edges are excluded: x -3 with nx 2 covers -3 and -2.
bool within(const pxlTile3D<int>& b, int x, int y, int z) {
  return x >= b.x && x < b.x + b.nx && y >= b.y && y < b.y + b.ny && z >= b.z && z < b.z + b.nz;
}

// The conversion element by element, straight from the rules.
void modelConvert(Side& dst, const Side& src, const pxlConverter& d, const pxlConverter& s) {
  // Both sides share one coordinate system, so the converted region is the overlap of blocks and
  // clips: -3 to 5 against 0 to 3 leaves 0 to 3. An empty clip box counts as no clip.
  pxlTile3D<int> region = dst.block;
  if (dst.clip && !dst.clipBox.isEmpty()) region = region.intersect(dst.clipBox);
  pxlTile3D<int> srcRegion = src.block;
  if (src.clip && !src.clipBox.isEmpty()) srcRegion = srcRegion.intersect(src.clipBox);
  region = region.intersect(srcRegion);
  if (region.isEmpty()) return;
  const bool masked = src.mask && !src.maskBox.isEmpty();
  for (int z = region.z; z < region.z + region.nz; ++z)
    for (int y = region.y; y < region.y + region.ny; ++y)
      for (int x = region.x; x < region.x + region.nx; ++x) {
        if (masked && within(src.maskBox, x, y, z)) continue;
        for (int i = 0; i < dst.nc; ++i) {
          // Channels are paired by number, not by position. With destination offset 1 and source
          // offset 0, destination channel 0 takes source channel 1. A negative number marks a
          // channel to leave alone.
          const int number = dst.list.empty() ? dst.chanOffset + i : dst.list[size_t(i)];
          if (number < 0) continue;
          int j = -1;
          if (!src.list.empty()) {
            // Stops at the first match, so when a number is repeated the lowest source position
            // wins.
            for (int k = 0; k < src.nc && j < 0; ++k)
              if (src.list[size_t(k)] == number) j = k;
          } else if (number - src.chanOffset >= 0 && number - src.chanOffset < src.nc) {
            j = number - src.chanOffset;
          }
          // The source has no such channel, so the destination element keeps its old value.
          if (j < 0) continue;
          double v = 0;
          // offsetOf accounts for order, flip and transposition. The model therefore decides which
          // elements are converted and to what value, while the addresses come from the converters
          // themselves.
          pxl_detail::loadAsDouble(src.type, src.bytes.data(), s.offsetOf(x, y, z, j), v);
          pxl_detail::storeDouble(dst.type, dst.bytes.data(), d.offsetOf(x, y, z, i), v);
        }
      }
}

TEST(pxlConverterRandom, FastCopiesKernelsAndModelAgree) {
  Layouts gen(20240611);
  int fastDiffered = 0;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    Side src, dst;
    gen.makePair(src, dst);
    pxlConverter s = src.make();

    // Copied before any conversion, so the three results start from identical bytes and dst
    // remains as the reference.
    Side fastDst = dst, kernelDst = dst, modelDst = dst;
    // The switch is shared by all converters, so it must be set before the assignment that does
    // the converting. It is turned back on below so that later code does not stay on the kernels.
    pxlConverter::setFastCopies(true);
    pxlConverter fd = fastDst.make();
    // Assigning one converter to another runs the conversion and writes into fastDst.bytes.
    fd = s;
    pxlConverter::setFastCopies(false);
    pxlConverter kd = kernelDst.make();
    kd = s;
    pxlConverter::setFastCopies(true);
    // Used just for its offsets; it is never assigned to, so modelConvert alone writes these
    // bytes.
    pxlConverter md = modelDst.make();
    modelConvert(modelDst, src, md, s);

    if (fastDst.bytes != dst.bytes) ++fastDiffered;
    // Kernels are compared with the model first, then the fast copies with the kernels, so the
    // failing line tells which path disagrees.
    ASSERT_EQ(kernelDst.bytes, modelDst.bytes)
        << "iteration " << iteration << ": types " << src.type << "->" << dst.type << " orders " << src.order << "->"
        << dst.order << " nc " << src.nc << "->" << dst.nc;
    ASSERT_EQ(fastDst.bytes, kernelDst.bytes)
        << "iteration " << iteration << ": types " << src.type << "->" << dst.type << " orders " << src.order << "->"
        << dst.order << " nc " << src.nc << "->" << dst.nc;
  }
  // Some layouts have no overlap and change nothing. Requiring over 1000 changed results out of
  // 3000 keeps the comparisons from passing on idle conversions.
  EXPECT_GT(fastDiffered, 1000);  // the layouts did convert something
}

// Copies the fast path handles, compared against the kernels on layouts built so
// that each kind of copy is taken: one block copy, plane copies and row copies.
TEST(pxlConverterRandom, EachKindOfFastCopyMatchesTheKernels) {
  Layouts gen(7);
  for (pxlOrder so : kOrders)
    for (pxlOrder dord : kOrders)
      for (int variant = 0; variant < 4; ++variant) {
        Side src, dst;
        // Fills in a complete random pair; the lines below then override whatever would keep a
        // fast copy from being taken.
        gen.makePair(src, dst);
        // Two-byte elements, so that mixing up byte and element counts would show.
        src.type = dst.type = pxlDataUShort;
        src.order = so;
        dst.order = dord;
        src.nc = dst.nc = 3;
        src.list.clear();
        dst.list.clear();
        src.chanOffset = dst.chanOffset = 0;
        src.flip = dst.flip = 0;
        src.transpose = dst.transpose = 0;
        src.clip = dst.clip = src.mask = false;
        src.block = pxlTile3D<int>(0, 0, 0, 6, 5, 2);
        dst.block = src.block;
        if (variant == 1) dst.block.nz = 1;  // single plane
        // The destination takes 3 of the source's 5 rows, so the planes have different lengths and
        // cannot be copied as one block.
        if (variant == 2) dst.block.ny = 3;  // rows not contiguous in y
        if (variant == 3) dst.flip = pxlFlipY;
        // The random sizes no longer fit, so both buffers are made anew: 6 x 5 x 2 x 3 elements of
        // two bytes is 360 bytes for the source.
        for (Side* s : {&src, &dst})
          s->bytes.assign(size_t(pxlDataSize64(s->type, int64_t(s->block.nx) * s->block.ny * s->block.nz * 3)), 0);
        // Starts 1, 8, 15 and differs from byte to byte, so rows or channels copied to the wrong
        // place show against the zeroed destination.
        for (size_t i = 0; i < src.bytes.size(); ++i) src.bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        pxlConverter s = src.make();
        Side fastDst = dst, kernelDst = dst;
        pxlConverter::setFastCopies(true);
        pxlConverter fd = fastDst.make();
        fd = s;
        pxlConverter::setFastCopies(false);
        pxlConverter kd = kernelDst.make();
        kd = s;
        pxlConverter::setFastCopies(true);
        ASSERT_EQ(fastDst.bytes, kernelDst.bytes) << so << "->" << dord << " variant " << variant;
        // Guards against both paths agreeing because neither wrote anything.
        ASSERT_NE(fastDst.bytes, dst.bytes);
      }
}

}  // namespace
