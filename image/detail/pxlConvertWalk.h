#pragma once

// Walk state of one box of a pxlConverter conversion, shared by the box walk and
// the element kernels. Offsets and steps are signed element counts (bits for the
// bit type).

#include <cstdint>

#include "pxlTile3D.h"

class pxlConverter;

struct pxlConvertWalk {
  unsigned char* dstData;
  const unsigned char* srcData;
  int dstType, srcType;

  // Destination channel numbering.
  int dstNc;
  const int* dstList;
  int dstChanOffset;
  int64_t dstChanStride, dstYStride, dstZStride;

  // Source channel numbering; srcListLen entries of srcList are searched.
  int srcNc;
  const int* srcList;
  int srcListLen;
  int srcChanOffset;
  int64_t srcChanStride, srcYStride, srcZStride;

  int ny, nz;                  // rows and planes of the box
  int64_t dstStart, srcStart;  // offsets of the box's first element, channel position 0
  int64_t dstStep, srcStep;    // element step within a row
  int64_t rowLen;              // elements per row

  // Current channel pass.
  bool allChans;  // one pass converting all channels of each row together
  int chanPos;    // destination channel position
  int64_t dstPassStart, srcPassStart;

  // Source channel position that feeds destination channel number, or -1.
  int sourcePosition(int64_t number) const;
  // Moves to the first (or next) destination position that has a match; false at the end.
  bool firstPass();
  bool nextPass();
};

// Converts every pass of the walk row by row with the loop pair of the two types.
void pxlConvertKernel(pxlConvertWalk& walk);

// Does the whole box with raw byte copies when the two layouts allow it; false
// when they do not (nothing copied then).
bool pxlConvertFastCopy(const pxlConverter& dst, const pxlConverter& src, const pxlTile3D<int>& box,
                        bool mapsEqual, pxlConvertWalk& walk);
