#pragma once
// A line set of this back-end: the utility base keeps and checks the polylines; drawing
// hands them to the view, unlit, in their colours or the material's.
#include "KelLineSetBase.h"

class KelD3DLineSet : public KelLineSetBase {
public:
    KelD3DLineSet() = default;

    void render(KelView* view) override;

    // Vertices of the longest polyline after the last rebuild that drew; -1 for none.
    int getLongestPolyline() const { return longestPolyline_; }

private:
    int longestPolyline_ = 0;
};
