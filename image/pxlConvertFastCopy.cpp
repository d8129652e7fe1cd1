// Raw byte copies for conversions whose layouts agree: they give exactly the
// kernels' results for the type pairs allowed here, without per-element work.

#include <cstring>

#include "detail/pxlConvertWalk.h"
#include "pxlConverter.h"
#include "pxlDataModel.h"

namespace {

// Signed and unsigned integers of one width share their bytes because conversion keeps the low
// bits: a char -1 and an unsigned char 255 are the same byte. Float and int are equally wide but
// need a real conversion, so they do not match.
bool sameBits(int a, int b) {
  if (a == b) return true;
  const int pair = a | b;
  return pair == (pxlDataUChar | pxlDataChar) || pair == (pxlDataUShort | pxlDataShort) ||
         pair == (pxlDataUInt | pxlDataInt);
}

struct Copier {
  unsigned char* dst;
  const unsigned char* src;
  bool bits;     // offsets and lengths count bits, copied as whole bytes
  int64_t size;  // bytes per element otherwise

  // The division is exact only because bit copies are admitted solely for channel counts divisible
  // by 8: 16 channels over 3 pixels make 48 bits, or 6 bytes.
  int64_t bytes(int64_t elements) const { return bits ? elements / 8 : elements * size; }
  void copy(int64_t dstOffset, int64_t srcOffset, int64_t elements) const {
    if (elements > 0) std::memmove(dst + bytes(dstOffset), src + bytes(srcOffset), size_t(bytes(elements)));
  }
};

// One row of rowLen elements per row and plane of every channel pass.
void rowCopies(const Copier& c, pxlConvertWalk& w, int64_t rowLen) {
  // No first pass means that the sides share no channel; nothing is written, and the caller still
  // reports the copy as done.
  if (!w.firstPass()) return;
  do {
    int64_t dPlane = w.dstPassStart, sPlane = w.srcPassStart;
    for (int p = 0; p < w.nz; ++p) {
      int64_t dRow = dPlane, sRow = sPlane;
      for (int r = 0; r < w.ny; ++r) {
        c.copy(dRow, sRow, rowLen);
        dRow += w.dstYStride;
        sRow += w.srcYStride;
      }
      dPlane += w.dstZStride;
      sPlane += w.srcZStride;
    }
  } while (w.nextPass());
}

// One copy of ny * nx elements per channel pass (a single plane).
void planeCopies(const Copier& c, pxlConvertWalk& w, int64_t planeLen) {
  if (!w.firstPass()) return;
  do c.copy(w.dstPassStart, w.srcPassStart, planeLen);
  while (w.nextPass());
}

}  // namespace

// Returns true once the box is dealt with. Every false comes before the first copy or pass, so the
// caller can still give the walk to the kernels.
bool pxlConvertFastCopy(const pxlConverter& dst, const pxlConverter& src, const pxlTile3D<int>& box,
                        bool mapsEqual, pxlConvertWalk& w) {
  if (src.isConstant() || src.getXStride() == 0) return false;
  if (dst.getFlipX() || src.getFlipX() || dst.getTransposeXY() || src.getTransposeXY()) return false;
  const int dt = dst.getDataType(), st = src.getDataType();
  if (!sameBits(dt, st)) return false;
  const bool bits = dt == pxlDataBit;
  const pxlOrder dOrder = dst.getOrder(), sOrder = src.getOrder();
  if (bits && (dOrder != pxlOrderInterleaved || sOrder != pxlOrderInterleaved || dst.getNumChans() % 8 != 0 ||
               src.getNumChans() % 8 != 0))
    return false;

  const Copier c{static_cast<unsigned char*>(dst.getData()), static_cast<const unsigned char*>(src.getData()), bits,
                 bits ? 0 : pxlDataSize64(pxlDataType(dt), 1)};
  const pxlTile3D<int> dTile = dst.getTile(), sTile = src.getTile();
  // Rows abut when the box is as wide as both tiles, and planes abut when it is also as high. A
  // single plane may be lower: 100x20 out of 100x50 tiles is still one run.
  const bool contiguous = !dst.getFlipY() && !src.getFlipY() && box.nx == dTile.nx && box.nx == sTile.nx &&
                          ((box.ny == dTile.ny && box.ny == sTile.ny) || box.nz == 1);
  const int64_t nc = dst.getNumChans();
  const int64_t whole = nc * box.nz * box.ny * box.nx;

  if (dOrder != sOrder) {
    // Sequential and separate layouts both step by 1 along x, so single rows still match;
    // interleaved elements of one channel do not adjoin.
    if (dOrder == pxlOrderInterleaved || sOrder == pxlOrderInterleaved) return false;
    rowCopies(c, w, box.nx);
    return true;
  }
  switch (dOrder) {
    case pxlOrderInterleaved:
      if (!mapsEqual) return false;
      if (contiguous)
        c.copy(w.dstStart, w.srcStart, whole);
      else
        rowCopies(c, w, nc * box.nx);  // the walk is in all-channels row mode here
      return true;
    case pxlOrderSequential:
      if (contiguous && mapsEqual)
        c.copy(w.dstStart, w.srcStart, whole);
      else
        rowCopies(c, w, box.nx);
      return true;
    case pxlOrderSeparate:
      // Each z slice holds one plane per channel, so a single run needs full height, full depth
      // and equal maps. A lower box in one plane takes a run per channel.
      if (!contiguous)
        rowCopies(c, w, box.nx);
      else if (box.ny == dTile.ny && box.ny == sTile.ny && box.nz == dTile.nz && box.nz == sTile.nz && mapsEqual)
        c.copy(w.dstStart, w.srcStart, whole);
      else if (box.nz == 1)
        planeCopies(c, w, int64_t(box.ny) * box.nx);
      else
        rowCopies(c, w, box.nx);
      return true;
    default:
      return false;
  }
}
