#pragma once
// Points with optional colours, one per point, drawn unlit through the view.
#include "KelPointSet.h"
#include "KelPointSetData.h"

class KelD3DPointSet : public KelPointSet, public KelPointSetData {
public:
    KelD3DPointSet() = default;
    ~KelD3DPointSet() override;

    void clear() override;
    // Null is refused: clear drops the arrays.
    void setCoordinates(KelCoordinates* coordinates) override;
    void setColors(KelColors* colors) override;
    void render(KelView* view) override;

    int getPointCount() const override;
    const float* getPointCoordinates() const override;
    // Only when there is a colour for every point.
    const float* getPointColors() const override;

    int getCoordinateCount() const { return coordinateCount_; }
    int getColourCount() const { return colourCount_; }

private:
    int coordinateCount_ = 0;
    int colourCount_ = 0;
    KelCoordinates* coordinates_ = nullptr;
    KelColors* colours_ = nullptr;
};
