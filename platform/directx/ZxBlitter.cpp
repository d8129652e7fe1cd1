/*
 * Maps a destination pixel back to the source pixel under its centre, in 64-bit integers and one
 * axis at a time, mirroring the destination step before it is scaled.
 */
#include "ZxBlitter.h"

#include <cstdint>

namespace {

// Centre of destination step d of `destSize`, sampled in a source run of `sourceSize`.
int nearest(int64_t d, int64_t destSize, int64_t sourceSize) { return static_cast<int>((2 * d + 1) * sourceSize / (2 * destSize)); }

}  // namespace

ZxBlitter::ZxBlitter(const RECT& dest, const RECT& source, bool mirrorLeftRight, bool mirrorUpDown)
    : mDest(dest), mSource(source), mMirrorLeftRight(mirrorLeftRight), mMirrorUpDown(mirrorUpDown) {}

int ZxBlitter::sourceX(int destX) const {
    int64_t width = int64_t(mDest.right) - mDest.left;
    int64_t d = int64_t(destX) - mDest.left;
    if (mMirrorLeftRight) d = width - 1 - d;
    // Four source pixels shrunk to two: steps 0 and 1 pick 1*4/4 = 1 and 3*4/4 = 3.
    return mSource.left + nearest(d, width, int64_t(mSource.right) - mSource.left);
}

int ZxBlitter::sourceY(int destY) const {
    int64_t height = int64_t(mDest.bottom) - mDest.top;
    int64_t d = int64_t(destY) - mDest.top;
    if (mMirrorUpDown) d = height - 1 - d;
    return mSource.top + nearest(d, height, int64_t(mSource.bottom) - mSource.top);
}
