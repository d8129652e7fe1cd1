#pragma once

#include "pxlSize.h"
#include "pxlTile3D.h"
#include "pxlTypes.h"

// Moving sizes and blocks between orientations.

// 1 for the transposed orientations, indexed by orientation value (entry 0 is 0).
extern const unsigned char pxlOrientationIsTrans[9];

// Exchange x and y when exactly one of the two orientations is transposed.
void pxlMapSize(pxlOrientation from, pxlSize& size, pxlOrientation to);
void pxlMapSize(pxlOrientation from, int& x, int& y, pxlOrientation to);

// Maps a block given in the caller's orientation into the frame of a file stored in
// fileOrientation, and says how the caller's buffer must be walked: flip gets
// pxlFlip bits, transpose 1 when x and y are exchanged. Orientation values outside
// 1..8 behave like entry 0 of the flag tables (upper-left-like, not transposed).
void pxlMapTile(pxlOrientation callerOrientation, pxlTile3D<int>& block, int& flip, int& transpose,
                pxlOrientation fileOrientation, const pxlSize& fileSize);
