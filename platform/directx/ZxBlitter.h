#pragma once
// Which source pixel a blit puts at each destination pixel: the nearest one, after
// mirroring. Works on the whole rectangles given to the blit, so that cutting the
// destination afterwards cuts the source with it, mirrored and stretched alike.
#include "ZxDirectXTypes.h"

class ZxBlitter {
public:
    ZxBlitter(const RECT& dest, const RECT& source, bool mirrorLeftRight, bool mirrorUpDown);

    int sourceX(int destX) const;
    int sourceY(int destY) const;

private:
    RECT mDest;
    RECT mSource;
    bool mMirrorLeftRight;
    bool mMirrorUpDown;
};
