/*
 * Declares the calls that fill, empty and draw a point set; back-ends supply the storage and
 * drawing behind them.
 */
#pragma once
// Points with optional colours, one per point.
#include "KelObject.h"

class KelColors;
class KelCoordinates;
class KelView;

class KelPointSet : public KelObject {
public:
    virtual void clear() = 0;
    virtual void setCoordinates(KelCoordinates* coordinates) = 0;
    virtual void setColors(KelColors* colors) = 0;
    virtual void render(KelView* view) = 0;

protected:
    KelPointSet() : KelObject(KelObjectType::PointSet) {}
};
