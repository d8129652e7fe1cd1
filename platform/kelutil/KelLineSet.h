#pragma once
// Indexed polylines, drawn unlit.
#include "KelObject.h"

class KelColors;
class KelCoordinates;
class KelView;

class KelLineSet : public KelObject {
public:
    // Flag of setFlags: one colour per vertex, else one per polyline.
    static constexpr int kColorPerVertex = 8;

    virtual void lineSetReserved1() = 0;
    // Polylines separated by negative entries.
    virtual void setCoordIndex(const int* list, int length) = 0;
    virtual void setCoordinates(KelCoordinates* coordinates) = 0;
    virtual void setColors(KelColors* colors) = 0;
    virtual void setColorIndex(const int* list, int length) = 0;
    virtual void setFlags(int value, int mask) = 0;
    virtual void render(KelView* view) = 0;

protected:
    KelLineSet() : KelObject(KelObjectType::LineSet) {}
};
