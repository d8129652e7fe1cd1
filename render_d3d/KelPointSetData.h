#pragma once
// What the view reads of a point set of this back-end when it draws one.

class KelPointSetData {
public:
    virtual int getPointCount() const = 0;
    // x, y, z per point.
    virtual const float* getPointCoordinates() const = 0;
    // r, g, b per point, or null.
    virtual const float* getPointColors() const = 0;

protected:
    ~KelPointSetData() = default;
};
