/*
 * Translates sizes and blocks between orientations by comparing per-orientation flags. pxlMapTile
 * first derives the flips, then exchanges the axes, and mirrors last. That order matters because
 * fileSize is in the file's frame, so the block must already be in that frame when it is
 * subtracted.
 */
#include "pxlOrientationMap.h"

#include <utility>

const unsigned char pxlOrientationIsTrans[9] = {0, 0, 0, 0, 0, 1, 1, 1, 1};

namespace {

// First row at the bottom; rows start at the left. Entry 0 is 1 in both.
constexpr unsigned char kIsBottom[9] = {1, 0, 0, 1, 1, 0, 0, 1, 1};
constexpr unsigned char kIsLeft[9] = {1, 1, 0, 0, 1, 1, 0, 0, 1};

// Keeps every table read within the nine entries.
int index(pxlOrientation o) { return o >= 1 && o <= 8 ? int(o) : 0; }

bool exactlyOneTransposed(pxlOrientation a, pxlOrientation b) {
  return pxlOrientationIsTrans[index(a)] != pxlOrientationIsTrans[index(b)];
}

}  // namespace

void pxlMapSize(pxlOrientation from, pxlSize& size, pxlOrientation to) {
  if (exactlyOneTransposed(from, to)) std::swap(size.x, size.y);
}

void pxlMapSize(pxlOrientation from, int& x, int& y, pxlOrientation to) {
  if (exactlyOneTransposed(from, to)) std::swap(x, y);
}

void pxlMapTile(pxlOrientation callerOrientation, pxlTile3D<int>& block, int& flip, int& transpose,
                pxlOrientation fileOrientation, const pxlSize& fileSize) {
  const int c = index(callerOrientation);
  const int f = index(fileOrientation);
  transpose = pxlOrientationIsTrans[c] != pxlOrientationIsTrans[f] ? 1 : 0;

  const bool bottomDiffers = kIsBottom[c] != kIsBottom[f];
  const bool leftDiffers = kIsLeft[c] != kIsLeft[f];
  bool flipX, flipY;
  // In a transposed file the rows run vertically, so a top/bottom difference mirrors the file's x
  // and a left/right difference its y.
  if (pxlOrientationIsTrans[f]) {
    flipX = bottomDiffers;
    flipY = leftDiffers;
  } else {
    flipX = leftDiffers;
    flipY = bottomDiffers;
  }
  flip = (flipX ? pxlFlipX : 0) | (flipY ? pxlFlipY : 0);

  if (transpose) {
    std::swap(block.x, block.y);
    std::swap(block.nx, block.ny);
  }
  // 64-bit so that hostile sizes cannot overflow; the result is cut back to int.
  if (flipX) block.x = int(int64_t(fileSize.x) - block.nx - block.x);
  // The block's far edge becomes its near edge: in a file 100 high, y 10 with ny 20 becomes 100 -
  // 20 - 10 = 70.
  if (flipY) block.y = int(int64_t(fileSize.y) - block.ny - block.y);
}
