#pragma once

#include "pxlConfig.h"
#include "pxlSize.h"
#include "pxlTile3D.h"
#include "pxlXYZ.h"

// Walks the pages of a paged image that a requested block touches, x fastest, then
// y, then z, then the channel pages that hold the requested channels. The current
// page is read from the public fields after each more() that returns 1.
class pxlTileIter {
 public:
  // Current page: origin and size (the first six in the layout of pxlTile3D<int>),
  // first channel and channels per page.
  int x, y, pageNx, pageNy, z, pageNz, c, pageNc;
  int xBegin, yBegin, zBegin, cBegin;  // start of the requested block and channel range
  int firstX, firstY, firstZ, firstC;  // origin of the first page
  int xEnd, yEnd, zEnd, cEnd;          // exclusive ends
  const int* chanList;                 // the caller's list (not owned), or null
  int listLen;
  int stepX, stepY, stepZ;  // page size - 2 * border
  int borderX, borderY, borderZ;
  int borderFlag;
  int tileAligned;  // 1: the first page starts at the block's own origin
  int dirty;        // 1: the page set is recomputed before the next use
  int count;        // number of pages (valid when not dirty)

  pxlTileIter(const pxlTile3D<int>& block, const pxlSize& pageSize, int nchans, const pxlConfig* config,
              int tileAligned);
  // Without a page size, which setPageSize must give before the first use.
  pxlTileIter(const pxlTile3D<int>& block, int nchans, const pxlConfig* config, int tileAligned);

  void setPageSize(const pxlSize& pageSize);
  void setPageBorder(const pxlXYZ<int>& border, int flag);
  void setTile(const pxlTile3D<int>& block, int nchans, const pxlConfig* config, int tileAligned);

  // Moves to the next page: 1 when there is one, 0 when the walk is over (and on
  // every later call until the iterator is changed).
  int more();
  int getCount();

 protected:
  pxlTileIter();

 private:
  void recompute();
  bool listHitsPage(int64_t firstChannel) const;

  // The request as setTile stored it; recompute starts over from these so that it
  // can run again after the page size or border changes.
  int reqXEnd_, reqYEnd_, reqZEnd_, reqCBegin_, reqCEnd_;
  bool finished_;
};
