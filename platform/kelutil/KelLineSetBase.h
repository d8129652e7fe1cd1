#pragma once
// The line set every back-end builds on: it keeps what it is given and rebuilds a checked
// polyline list for drawing. Back-ends add render.
#include <cstdint>
#include <vector>

#include "KelLineSet.h"

class KelLineSetBase : public KelLineSet {
public:
    ~KelLineSetBase() override;

    void lineSetReserved1() override {}
    void setCoordIndex(const int* list, int length) override;
    void setCoordinates(KelCoordinates* coordinates) override;
    void setColors(KelColors* colors) override;
    void setColorIndex(const int* list, int length) override;
    void setFlags(int value, int mask) override;

    // Rebuilds the polyline list when the line set changed; false when there is nothing to
    // draw. Polylines of fewer than two vertices are left out; one with a coordinate index
    // outside the array is dropped. A bad colour index, or a colour index list too short,
    // drops the colours: the lines are drawn in the material's colour.
    bool rebuild();

    bool isDirty() const { return dirty_; }
    int getPolylineCount() const { return polylineCount_; }
    // For each polyline its vertex count, then its coordinate indices.
    const std::vector<int>& getPolylines() const { return polylines_; }
    // With colours per vertex, parallel to the polyline list (-1 at the counts); with
    // colours per polyline, one entry per polyline. Empty without colours.
    const std::vector<int>& getColorIndex() const { return rebuiltColorIndex_; }
    KelCoordinates* getCoordinates() const { return coordinates_; }
    // Null when the line set has no usable colours.
    KelColors* getColors() const { return useColors_ ? colors_ : nullptr; }
    // Bit 0x8: colours per vertex.
    uint32_t getDrawFlags() const { return uint32_t(flags_) & uint32_t(kColorPerVertex); }

protected:
    KelLineSetBase() = default;

private:
    KelCoordinates* coordinates_ = nullptr;
    KelColors* colors_ = nullptr;
    std::vector<int> coordIndex_;
    std::vector<int> colorIndex_;
    int flags_ = 0;
    bool dirty_ = true;
    bool drawable_ = false;
    bool useColors_ = false;
    int polylineCount_ = 0;
    std::vector<int> polylines_;
    std::vector<int> rebuiltColorIndex_;
};
