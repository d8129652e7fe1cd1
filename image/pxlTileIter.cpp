/*
 * Works out which pages a block request touches and steps through them. The setters record the
 * request, page size or border and mark the state dirty; the next getCount() or more() then calls
 * recompute(), which derives the steps, the first page, the exclusive ends and the page count. It
 * leaves x one step before the first page, so the fields name a page only after more() has
 * returned 1. Sums that could pass the int range are made in 64 bits and clamped.
 */
#include "pxlTileIter.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "pxlError.h"

namespace {

int clampInt(int64_t v) {
  return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Remainder of a by b (b > 0), made non-negative.
int64_t floorMod(int64_t a, int64_t b) {
  // In C++ the remainder takes the sign of a: -3 % 8 is -3, which becomes 5, so that a block
  // starting at -3 begins in the page at -8 and not at 0.
  const int64_t r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

pxlTileIter::pxlTileIter()
    : x(0), y(0), pageNx(0), pageNy(0), z(0), pageNz(0), c(0), pageNc(0), xBegin(0), yBegin(0), zBegin(0),
      cBegin(0), firstX(0), firstY(0), firstZ(0), firstC(0), xEnd(0), yEnd(0), zEnd(0), cEnd(0), chanList(nullptr),
      listLen(0), stepX(0), stepY(0), stepZ(0), borderX(0), borderY(0), borderZ(0), borderFlag(1), tileAligned(0),
      dirty(1), count(0), reqXEnd_(0), reqYEnd_(0), reqZEnd_(0), reqCBegin_(0), reqCEnd_(0), finished_(false) {}

pxlTileIter::pxlTileIter(const pxlTile3D<int>& block, const pxlSize& pageSize, int nchans, const pxlConfig* config,
                         int aligned)
    : pxlTileIter() {
  setPageSize(pageSize);
  setTile(block, nchans, config, aligned);
}

pxlTileIter::pxlTileIter(const pxlTile3D<int>& block, int nchans, const pxlConfig* config, int aligned)
    : pxlTileIter() {
  setTile(block, nchans, config, aligned);
}

void pxlTileIter::setPageSize(const pxlSize& pageSize) {
  pageNx = pageSize.x;
  pageNy = pageSize.y;
  pageNz = pageSize.z;
  pageNc = pageSize.c;
  dirty = 1;
}

void pxlTileIter::setPageBorder(const pxlXYZ<int>& border, int flag) {
  borderX = border.x;
  borderY = border.y;
  borderZ = border.z;
  borderFlag = flag;
  dirty = 1;
}

void pxlTileIter::setTile(const pxlTile3D<int>& block, int nchans, const pxlConfig* config, int aligned) {
  xBegin = block.x;
  yBegin = block.y;
  zBegin = block.z;
  reqXEnd_ = clampInt(int64_t(block.x) + block.nx);
  reqYEnd_ = clampInt(int64_t(block.y) + block.ny);
  reqZEnd_ = clampInt(int64_t(block.z) + block.nz);

  const int* list = nullptr;
  int n = nchans;
  int offset = 0;
  if (config) {
    list = config->chanList;
    n = config->numChans < 1 ? nchans : config->numChans;
    offset = config->chanOffset;
  }
  chanList = list;
  // A list gives no range yet. The begin nchans and end 0 form an inverted range, which is how
  // recompute() knows that it has to derive one.
  if (list) {
    // Resolved from the list at the next recompute.
    reqCBegin_ = nchans;
    reqCEnd_ = 0;
    listLen = n;
  } else {
    reqCBegin_ = offset;
    reqCEnd_ = clampInt(int64_t(offset) + n);
    listLen = 0;
  }
  tileAligned = aligned;
  dirty = 1;
}

bool pxlTileIter::listHitsPage(int64_t first) const {
  for (int i = 0; i < listLen; ++i) {
    const int e = chanList[i];
    if (e >= 0 && e >= first && e < first + pageNc) return true;
  }
  return false;
}

void pxlTileIter::recompute() {
  // Cleared before the early returns, so a page that cannot be walked is reported once and then
  // counts as zero pages until dirty is set again.
  dirty = 0;
  finished_ = false;
  count = 0;
  xEnd = reqXEnd_;
  yEnd = reqYEnd_;
  zEnd = reqZEnd_;
  cBegin = reqCBegin_;
  cEnd = reqCEnd_;
  if (xBegin >= xEnd || yBegin >= yEnd || zBegin >= zEnd) return;

  // Neighbouring pages overlap by two borders: pages of 64 with a border of 2 advance by 60.
  const int64_t sx = int64_t(pageNx) - 2 * int64_t(borderX);
  const int64_t sy = int64_t(pageNy) - 2 * int64_t(borderY);
  const int64_t sz = int64_t(pageNz) - 2 * int64_t(borderZ);
  if (sx < 1 || sy < 1 || sz < 1 || pageNc < 1 || sx > INT32_MAX || sy > INT32_MAX || sz > INT32_MAX) {
    // Page sizes come from file headers; a page without room to step cannot be walked.
    pxlError(pxlSevError, "pxlTileIter: page %d x %d x %d x %d with border %d, %d, %d cannot be walked", pageNx,
             pageNy, pageNz, pageNc, borderX, borderY, borderZ);
    return;
  }
  stepX = int(sx);
  stepY = int(sy);
  stepZ = int(sz);

  if (cEnd < cBegin && chanList) {
    for (int i = 0; i < listLen; ++i) {
      const int e = chanList[i];
      if (e < 0) continue;
      const int p = e - e % pageNc;
      if (p < cBegin) cBegin = p;
      if (int64_t(p) + pageNc > cEnd) cEnd = clampInt(int64_t(p) + pageNc);
    }
  }

  int64_t fx, fy, fz, fc;
  if (tileAligned) {
    fx = xBegin;
    fy = yBegin;
    fz = zBegin;
    fc = cBegin;
  } else {
    // Page origins lie at multiples of the step minus the border. With step 60 and border 2,
    // xBegin 100 gives 100 - 42 = 58.
    fx = xBegin - floorMod(int64_t(xBegin) + borderX, stepX);
    fy = yBegin - floorMod(int64_t(yBegin) + borderY, stepY);
    fz = zBegin - floorMod(int64_t(zBegin) + borderZ, stepZ);
    fc = cBegin - floorMod(cBegin, pageNc);
    struct Axis {
      int64_t& first;
      int begin;
      int& end;
      int step;
      int border;
    };
    Axis axes[3] = {{fx, xBegin, xEnd, stepX, borderX}, {fy, yBegin, yEnd, stepY, borderY},
                    {fz, zBegin, zEnd, stepZ, borderZ}};
    for (Axis& a : axes) {
      if (borderFlag) {
        // The block's start must lie in a page's interior, not in its border.
        if (a.first + 2 * int64_t(a.border) > a.begin) a.first -= a.step;
      } else if (a.first + a.step < a.end) {
        // A page covers two borders more than its step, so a last page that would add nothing is
        // dropped. With first 58, step 60, border 2 and end 120, the end becomes 116 and page 118
        // is not visited, since page 58 already reaches 122.
        a.end = clampInt(int64_t(a.end) - 2 * int64_t(a.border));
      }
    }
  }
  firstX = clampInt(fx);
  firstY = clampInt(fy);
  firstZ = clampInt(fz);
  firstC = clampInt(fc);

  x = clampInt(fx - stepX);
  y = firstY;
  z = firstZ;
  c = firstC;
  if (firstC >= cEnd) return;
  // Moves to the first channel page that holds a listed channel; when there is none, count stays 0
  // and the walk is empty.
  if (chanList) {
    while (!listHitsPage(c)) {
      const int64_t next = int64_t(c) + pageNc;
      if (next >= cEnd) return;
      c = int(next);
    }
  }
  if (firstX < xEnd && firstY < yEnd && firstZ < zEnd) {
    // Rounds up: a span of 100 with step 60 takes 99 / 60 + 1 = 2 pages. Capping the factors and
    // the running product keeps the 64-bit multiplication from overflowing.
    const int64_t factors[4] = {(int64_t(zEnd) - firstZ - 1) / stepZ + 1, (int64_t(cEnd) - firstC - 1) / pageNc + 1,
                                (int64_t(yEnd) - firstY - 1) / stepY + 1, (int64_t(xEnd) - firstX - 1) / stepX + 1};
    int64_t n = 1;
    for (int64_t f : factors) n = std::min<int64_t>(n * std::min<int64_t>(f, INT32_MAX), INT32_MAX);
    count = int(n);
  }
}

int pxlTileIter::getCount() {
  if (dirty) recompute();
  return count;
}

int pxlTileIter::more() {
  if (dirty) recompute();
  if (count == 0 || finished_) return 0;
  if (int64_t(x) + stepX < xEnd) {
    x += stepX;
    return 1;
  }
  x = firstX;
  if (int64_t(y) + stepY < yEnd) {
    y += stepY;
    return 1;
  }
  y = firstY;
  if (int64_t(z) + stepZ < zEnd) {
    z += stepZ;
    return 1;
  }
  z = firstZ;
  int64_t next = int64_t(c) + pageNc;
  while (next < cEnd) {
    c = int(next);
    if (!chanList || listHitsPage(c)) return 1;
    next = int64_t(c) + pageNc;
  }
  // Without this flag the next call would start over, because x, y and z are already back at the
  // first page.
  finished_ = true;
  return 0;
}
