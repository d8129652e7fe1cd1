/*
 * Copies the block that two converters have in common, converting elements on the way. The setters
 * only describe a side, and computeStrides turns size, order, flips and transposition into element
 * distances. Assignment then intersects blocks and clips, cuts out the source's mask and passes
 * the remaining boxes to convertBox. That fills a pxlConvertWalk, which pairs destination channels
 * with source channels by number, and runs either a raw byte copy or the element kernel over its
 * passes.
 */
#include "pxlConverter.h"

#include <atomic>
#include <optional>

#include "detail/pxlConvertWalk.h"
#include "pxlDataModel.h"
#include "pxlPixel.h"

namespace {

std::atomic<bool> gFastCopies{true};

// The empty box stands for "no mask", which is why the mask tests begin with isEmpty.
const pxlTile3D<int> kNoBox(0, 0, 0, 0, 0, 0);

bool isKnownType(int t) {
  return t == pxlDataBit || t == pxlDataUChar || t == pxlDataChar || t == pxlDataUShort || t == pxlDataShort ||
         t == pxlDataUInt || t == pxlDataInt || t == pxlDataFloat || t == pxlDataDouble;
}

}  // namespace

pxlConverter::pxlConverter()
    : data_(nullptr), x_(0), y_(0), nx_(0), ny_(0), z_(0), nz_(0), xStride_(0), yStride_(0), zStride_(0),
      chanOffset_(0), chanStride_(0), nc_(0), clip_(kNoBox), dataType_(pxlDataType(0)), order_(pxlOrder(0)),
      chanList_(nullptr), clipActive_(0), flipX_(0), flipY_(0), transpose_(0), mask_(kNoBox), constant_(0) {}

// The default constructor has to run first: init does not set the clip box, and an unknown order
// leaves the strides untouched, so both need a defined value beforehand.
pxlConverter::pxlConverter(void* data, pxlDataType type, pxlOrder order, int nc, const int* chanList, int nx,
                           int ny, int nz, int x, int y, int z, int chanOffset)
    : pxlConverter() {
  init(data, type, order, nc, chanList, nx, ny, nz, x, y, z, chanOffset);
}

void pxlConverter::init(void* data, pxlDataType type, pxlOrder order, int nc, const int* chanList, int nx, int ny,
                        int nz, int x, int y, int z, int chanOffset) {
  clipActive_ = 0;
  flipX_ = flipY_ = 0;
  transpose_ = 0;
  constant_ = 0;
  mask_ = kNoBox;
  data_ = data;
  dataType_ = type;
  // With one channel the three layouts coincide, and a common order lets the fast copy treat such
  // buffers alike.
  order_ = nc <= 1 ? pxlOrderSeparate : order;
  nc_ = nc;
  chanList_ = chanList;
  nx_ = nx;
  ny_ = ny;
  nz_ = nz;
  x_ = x;
  y_ = y;
  z_ = z;
  chanOffset_ = chanOffset;
  // Must come last, since the strides derive from the sizes, order and flags set above.
  computeStrides();
}

pxlConverter::pxlConverter(const pxlPixel& value, const pxlTile3D<int>* mask, const int* chanList, int chanOffset)
    : pxlConverter() {
  init(value, mask, chanList, chanOffset);
}

void pxlConverter::init(const pxlPixel& value, const pxlTile3D<int>* mask, const int* chanList, int chanOffset) {
  clipActive_ = 0;
  flipX_ = flipY_ = 0;
  transpose_ = 0;
  order_ = pxlOrderSeparate;
  constant_ = 1;
  dataType_ = value.getDataType();
  nc_ = value.getNumChans();
  data_ = value.getData();
  chanList_ = chanList;
  chanOffset_ = chanOffset;
  mask_ = mask ? *mask : kNoBox;
  // A constant side needs no block of its own: its strides are 0, so a position never affects the
  // offset, and assignment takes the region from the destination.
  x_ = y_ = z_ = nx_ = ny_ = nz_ = 0;
  computeStrides();
}

// Only the pointer changes, so the new buffer must have the type and layout already described.
void pxlConverter::setData(void* data) { data_ = data; }

void pxlConverter::setData(const pxlPixel& value, const int* chanList, int chanOffset) {
  constant_ = 1;
  dataType_ = value.getDataType();
  nc_ = value.getNumChans();
  data_ = value.getData();
  chanList_ = chanList;
  chanOffset_ = chanOffset;
  computeStrides();
}

// Strides depend on sizes and not on the origin, so they stay valid here.
void pxlConverter::setOrigin(int x, int y, int z, int chanOffset) {
  x_ = x;
  y_ = y;
  z_ = z;
  chanOffset_ = chanOffset;
}

void pxlConverter::setTile(int x, int y, int z, int nx, int ny, int nz) {
  x_ = x;
  y_ = y;
  z_ = z;
  nx_ = nx;
  ny_ = ny;
  nz_ = nz;
  computeStrides();
}

void pxlConverter::setClip(int x, int y, int z, int nx, int ny, int nz) {
  clip_ = pxlTile3D<int>(x, y, z, nx, ny, nz);
  clipActive_ = nx >= 1 && ny >= 1 && nz >= 1 ? 1 : 0;
}

void pxlConverter::setFlip(pxlFlip flip) {
  flipX_ = (flip & pxlFlipX) ? 1 : 0;
  flipY_ = (flip & pxlFlipY) ? 1 : 0;
  computeStrides();
}

void pxlConverter::setTransposeXY(int transpose) {
  transpose_ = transpose;
  computeStrides();
}

void pxlConverter::setMask(const pxlTile3D<int>* mask) { mask_ = mask ? *mask : kNoBox; }

// The mask marks what is left out: pxlFillAll means that the whole block is excluded, pxlFillNone
// that the mask does not touch it.
pxlFillMode pxlConverter::checkMask(const pxlTile3D<int>& block) const {
  if (mask_.isEmpty()) return pxlFillNone;
  if (mask_.containsXY(block) && mask_.containsZ(block)) return pxlFillAll;
  const pxlTile3D<int> i = mask_.intersect(block);
  return i.nx > 0 && i.ny > 0 && i.nz > 0 ? pxlFillPartial : pxlFillNone;
}

// For a 4x3 block of 3 channels, interleaved order gives strides of channel 1, x 3, y 12;
// sequential gives channel 4, x 1, y 12; separate gives channel 12, x 1, y 4. The z stride is 36
// in all three.
void pxlConverter::computeStrides() {
  // Zero strides make every pixel read the same elements, while the channel stride of 1 still
  // steps through the pixel's channels.
  if (constant_) {
    xStride_ = yStride_ = zStride_ = 0;
    chanStride_ = 1;
    return;
  }
  // Widened before multiplying, so that the products are not formed in int.
  const int64_t nx = nx_, ny = ny_, nc = nc_;
  // Sizes stay in the common frame; a transposed buffer stores runs along y, so ny takes the place
  // of nx as the row length.
  const bool t = transpose_ != 0;
  switch (order_) {
    case pxlOrderInterleaved:
      chanStride_ = 1;
      xStride_ = t ? ny * nc : nc;
      yStride_ = t ? nc : nx * nc;
      zStride_ = ny * nx * nc;
      break;
    case pxlOrderSequential:
      chanStride_ = t ? ny : nx;
      xStride_ = t ? nc * ny : 1;
      yStride_ = t ? 1 : nc * nx;
      zStride_ = nc * ny * nx;
      break;
    case pxlOrderSeparate:
      chanStride_ = nx * ny;
      xStride_ = t ? ny : 1;
      yStride_ = t ? 1 : nx;
      zStride_ = nc * nx * ny;
      break;
    default:
      return;  // an unknown order keeps its strides (and their signs) as they were
  }
  // The sign is applied last, and offsetOf makes up for it by starting from the far end.
  if (flipX_) xStride_ = -xStride_;
  if (flipY_) yStride_ = -yStride_;
}

// On a mirrored axis the distance is taken from the last coordinate. With x_ 0, nx_ 4 and stride
// -1, X 0 gives -3 * -1 = 3 and X 3 gives 0.
ptrdiff_t pxlConverter::offsetOf(int X, int Y, int Z, int k) const {
  const int64_t dy = int64_t(Y) - y_ - (flipY_ ? int64_t(ny_) - 1 : 0);
  const int64_t dx = int64_t(X) - x_ - (flipX_ ? int64_t(nx_) - 1 : 0);
  return dy * yStride_ + dx * xStride_ + (int64_t(Z) - z_) * zStride_ + int64_t(k) * chanStride_;
}

void pxlConverter::setFastCopies(bool enabled) { gFastCopies.store(enabled); }
bool pxlConverter::fastCopiesEnabled() { return gFastCopies.load(); }

void pxlConverter::operator=(const pxlConverter& source) {
  pxlTile3D<int> dstRegion = getTile();
  if (clipActive_) dstRegion = dstRegion.intersect(clip_);
  if (dstRegion.isEmpty()) return;

  const pxlConverter* src = &source;
  // The caller's channel list has only this many entries, even if the source is widened below; a
  // search by the widened count would read past its end.
  const int srcListLen = source.nc_;
  pxlTile3D<int> region;
  std::optional<pxlConverter> widened;  // copy-constructed: assignment would convert
  pxlPixel temp;
  if (source.constant_) {
    if (source.nc_ < nc_) {
      // Added channels repeat the pixel's last one; read in the destination's type.
      temp.set(source.dataType_, source.nc_, source.data_);
      temp.convert(temp, dataType_, nc_, nullptr);
      if (!temp.getData() && pxlDataSize(dataType_, nc_) > 0) return;  // out of memory
      // The copy borrows temp's elements, so temp has to live until the last convertBox call.
      // Working on a copy leaves the source as it was.
      widened.emplace(source);
      widened->data_ = temp.getData();
      widened->dataType_ = dataType_;
      widened->nc_ = nc_;
      src = &*widened;
    }
    // A constant source covers any block, so only its clip box can narrow the region.
    region = source.clipActive_ ? dstRegion.intersect(source.clip_) : dstRegion;
  } else {
    region = source.getTile();
    if (source.clipActive_) region = region.intersect(source.clip_);
    region = region.intersect(dstRegion);
  }
  if (region.isEmpty()) return;

  const pxlTile3D<int>& m = source.mask_;
  if (m.isEmpty()) {
    convertBox(*src, region, srcListLen);
    return;
  }
  if (m.containsXY(region) && m.containsZ(region)) return;
  const pxlTile3D<int> in = m.intersect(region);
  if (in.nx <= 0 || in.ny <= 0 || in.nz < 1) {
    convertBox(*src, region, srcListLen);
    return;
  }
  // The region minus the mask: in front, above, left, right, below, behind.
  const pxlTile3D<int>& r = region;
  // Ends in 64 bits: a block may reach the top of the int range.
  const int64_t rEndX = int64_t(r.x) + r.nx, rEndY = int64_t(r.y) + r.ny, rEndZ = int64_t(r.z) + r.nz;
  const int64_t iEndX = int64_t(in.x) + in.nx, iEndY = int64_t(in.y) + in.ny, iEndZ = int64_t(in.z) + in.nz;
  // The front and behind boxes take whole planes, above and below take whole rows of the masked
  // planes, and left and right take only masked rows, so no pixel is copied twice. With x from 0
  // to 9 and a mask from 3 to 5, left is 3 wide and right starts at 6 and is 4 wide.
  const pxlTile3D<int> boxes[6] = {
      pxlTile3D<int>(r.x, r.y, r.z, r.nx, r.ny, in.z - r.z),
      pxlTile3D<int>(r.x, r.y, in.z, r.nx, in.y - r.y, in.nz),
      pxlTile3D<int>(r.x, in.y, in.z, in.x - r.x, in.ny, in.nz),
      pxlTile3D<int>(int(iEndX), in.y, in.z, int(rEndX - iEndX), in.ny, in.nz),
      pxlTile3D<int>(r.x, int(iEndY), in.z, r.nx, int(rEndY - iEndY), in.nz),
      pxlTile3D<int>(r.x, r.y, int(iEndZ), r.nx, r.ny, int(rEndZ - iEndZ)),
  };
  // Where the mask reaches the region's edge a box has size 0, and convertBox drops it.
  for (const pxlTile3D<int>& b : boxes) convertBox(*src, b, srcListLen);
}

namespace {

// Channel number of position i: the list entry, or offset + i.
int64_t channelNumber(const int* list, int offset, int i) { return list ? list[i] : int64_t(offset) + i; }

// Equal channel maps whose channels can be moved together: same count, same
// number at every position, and (unlike a plain comparison) no negative or repeated
// number, since those must be skipped or resolved channel by channel.
bool channelMapsMoveTogether(const pxlConverter& a, const pxlConverter& b) {
  const int nc = a.getNumChans();
  if (nc != b.getNumChans() || nc < 1) return false;
  const int* la = a.getChanList();
  const int* lb = b.getChanList();
  // Without lists the numbers run on from the offset and cannot repeat, so comparing the starts is
  // enough.
  if (!la && !lb) return a.getChanOffset() == b.getChanOffset() && a.getChanOffset() >= 0;
  if (nc > 256) return false;  // the channel-by-channel path is always correct
  // Repeats matter because the lookup takes the first match: with the list 2, 2 on both sides,
  // destination position 1 is filled from source position 0, which a joint move would not do.
  for (int i = 0; i < nc; ++i) {
    const int64_t n = channelNumber(la, a.getChanOffset(), i);
    if (n < 0 || n != channelNumber(lb, b.getChanOffset(), i)) return false;
    for (int j = 0; j < i; ++j)
      if (channelNumber(la, a.getChanOffset(), j) == n) return false;
  }
  return true;
}

}  // namespace

void pxlConverter::convertBox(const pxlConverter& src, const pxlTile3D<int>& box, int srcListLen) const {
  if (box.isEmpty() || !isKnownType(dataType_) || !data_ || !src.data_) return;

  pxlConvertWalk w;
  w.dstData = static_cast<unsigned char*>(data_);
  w.srcData = static_cast<const unsigned char*>(src.data_);
  w.dstType = dataType_;
  w.srcType = src.dataType_;
  w.dstNc = nc_;
  w.dstList = chanList_;
  w.dstChanOffset = chanOffset_;
  w.dstChanStride = chanStride_;
  w.dstYStride = yStride_;
  w.dstZStride = zStride_;
  w.srcNc = src.nc_;
  w.srcList = src.chanList_;
  w.srcListLen = srcListLen;
  w.srcChanOffset = src.chanOffset_;
  w.srcChanStride = src.chanStride_;
  w.srcYStride = src.yStride_;
  w.srcZStride = src.zStride_;
  w.ny = box.ny;
  w.nz = box.nz;
  // Both starts refer to channel position 0; each pass adds its own channel distance.
  w.dstStart = offsetOf(box.x, box.y, box.z, 0);
  w.srcStart = src.offsetOf(box.x, box.y, box.z, 0);

  const bool mapsEqual = channelMapsMoveTogether(*this, src);
  // A constant source has step 0, so it must go channel by channel.
  w.allChans = mapsEqual && !flipX_ && !src.flipX_ && !transpose_ && !src.transpose_ &&
               order_ == pxlOrderInterleaved && src.order_ == pxlOrderInterleaved && !src.constant_;
  // All channels of a row then form one run: 3 channels over 100 pixels are 300 adjoining
  // elements.
  if (w.allChans) {
    w.rowLen = int64_t(nc_) * box.nx;
    w.dstStep = 1;
    w.srcStep = 1;
  } else {
    w.rowLen = box.nx;
    w.dstStep = xStride_;
    w.srcStep = src.xStride_;
  }

  if (fastCopiesEnabled() && pxlConvertFastCopy(*this, src, box, mapsEqual, w)) return;
  // The kernel's loop runs a pass before asking for the next one, so the walk must already stand
  // on a valid pass.
  if (!w.firstPass()) return;
  pxlConvertKernel(w);
}

// Returns the source buffer position that holds a channel number, or -1. Without a list, offset 2
// puts channel 4 at position 2, provided the source has at least 3 channels.
int pxlConvertWalk::sourcePosition(int64_t number) const {
  if (srcList) {
    for (int j = 0; j < srcListLen; ++j)
      if (srcList[j] == number) return j;
    return -1;
  }
  const int64_t rel = number - srcChanOffset;
  return rel >= 0 && rel < srcNc ? int(rel) : -1;
}

bool pxlConvertWalk::firstPass() {
  if (allChans) {
    chanPos = 0;
    dstPassStart = dstStart;
    srcPassStart = srcStart;
    return dstNc > 0;
  }
  // Starting before position 0 lets nextPass examine the first channel too, and restarts a walk
  // that was used before.
  chanPos = -1;
  return nextPass();
}

// Moves on to the next destination channel that has a source. With destination list 2, -1, 0 and a
// source holding channels 0 to 2, the passes fill position 0 from 2 and position 2 from 0;
// position 1 keeps its contents.
bool pxlConvertWalk::nextPass() {
  if (allChans) return false;
  for (int i = chanPos + 1; i < dstNc; ++i) {
    const int64_t number = channelNumber(dstList, dstChanOffset, i);
    if (number < 0) continue;
    const int j = sourcePosition(number);
    if (j < 0) continue;
    chanPos = i;
    dstPassStart = dstStart + int64_t(i) * dstChanStride;
    srcPassStart = srcStart + int64_t(j) * srcChanStride;
    return true;
  }
  // Parked at the end, so that a further call finds nothing.
  chanPos = dstNc;
  return false;
}
