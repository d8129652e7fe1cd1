#pragma once

#include <cstddef>

#include "pxlTile3D.h"
#include "pxlTypes.h"

class pxlPixel;

// One side of a copy of a block of pixels: a buffer (or one constant pixel value
// repeated over the block) with its element type, channel order, channels and
// channel numbering, the block of common-frame coordinates it holds, and optional
// clip box, exclusion mask, mirroring and x/y transposition.
//
// destination = source copies every element of the part of the block that both
// sides hold, converting the element type on the way (low bits kept, floating
// values truncated toward zero; no scaling). Owns nothing: the buffer, the channel
// list and a constant side's pixel must outlive the converter. Nothing checks that
// a block fits its buffer; callers size buffers from blocks.
class pxlConverter {
 public:
  pxlConverter();
  ~pxlConverter() = default;
  pxlConverter(const pxlConverter&) = default;

  // A buffer side. An nc of 1 or less forces the separate order.
  pxlConverter(void* data, pxlDataType type, pxlOrder order, int nc, const int* chanList, int nx, int ny,
               int nz, int x, int y, int z, int chanOffset);
  void init(void* data, pxlDataType type, pxlOrder order, int nc, const int* chanList, int nx, int ny, int nz,
            int x, int y, int z, int chanOffset);

  // A constant side: the pixel's elements (referenced, not copied) over any block,
  // with an optional exclusion mask.
  pxlConverter(const pxlPixel& value, const pxlTile3D<int>* mask, const int* chanList, int chanOffset);
  void init(const pxlPixel& value, const pxlTile3D<int>* mask, const int* chanList, int chanOffset);

  void setData(void* data);
  // Turns the side into a constant one; order, block, clip, flips and mask stay.
  void setData(const pxlPixel& value, const int* chanList, int chanOffset);
  void setOrigin(int x, int y, int z, int chanOffset);
  void setTile(int x, int y, int z, int nx, int ny, int nz);
  // Active only when all three sizes are at least 1.
  void setClip(int x, int y, int z, int nx, int ny, int nz);
  void setFlip(pxlFlip flip);
  void setTransposeXY(int transpose);
  void setMask(const pxlTile3D<int>* mask);
  pxlFillMode checkMask(const pxlTile3D<int>& block) const;

  // Converts from source into this side. The source is not changed. Note that this
  // is the only assignment: "conv = pxlConverter(...)" converts, it does not retarget.
  void operator=(const pxlConverter& source);

  void* getData() const { return data_; }
  pxlDataType getDataType() const { return dataType_; }
  pxlOrder getOrder() const { return order_; }
  int getNumChans() const { return nc_; }
  int getChanOffset() const { return chanOffset_; }
  const int* getChanList() const { return chanList_; }
  pxlTile3D<int> getTile() const { return pxlTile3D<int>(x_, y_, z_, nx_, ny_, nz_); }
  pxlTile3D<int> getClip() const { return clip_; }
  int isClipActive() const { return clipActive_; }
  pxlTile3D<int> getMask() const { return mask_; }
  int isConstant() const { return constant_; }
  int getFlipX() const { return flipX_; }
  int getFlipY() const { return flipY_; }
  int getTransposeXY() const { return transpose_; }
  // Element distances (bits for the bit type); negative along a mirrored axis.
  ptrdiff_t getXStride() const { return xStride_; }
  ptrdiff_t getYStride() const { return yStride_; }
  ptrdiff_t getZStride() const { return zStride_; }
  ptrdiff_t getChanStride() const { return chanStride_; }

  // Element offset of common-frame (X, Y, Z) in buffer channel position k.
  ptrdiff_t offsetOf(int X, int Y, int Z, int k) const;

  // The raw fast copies are on by default; tests and benchmarks switch them off to
  // compare against the element kernels. Process-wide.
  static void setFastCopies(bool enabled);
  static bool fastCopiesEnabled();

 private:
  friend struct pxlConvertWalk;

  void computeStrides();
  void convertBox(const pxlConverter& src, const pxlTile3D<int>& box, int srcListLen) const;

  // Field order follows the plug-in interface; strides are pointer-width so that
  // large images cannot overflow them.
  void* data_;
  int x_, y_, nx_, ny_, z_, nz_;
  ptrdiff_t xStride_, yStride_, zStride_;
  int chanOffset_;
  ptrdiff_t chanStride_;
  int nc_;
  pxlTile3D<int> clip_;
  pxlDataType dataType_;
  pxlOrder order_;
  const int* chanList_;
  int clipActive_;
  int flipX_, flipY_;
  int transpose_;
  pxlTile3D<int> mask_;
  int constant_;
};
