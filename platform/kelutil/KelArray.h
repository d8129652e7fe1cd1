#pragma once
// Root of the four float arrays that face sets, line sets and point sets reference.
#include "KelObject.h"

// Operations shared by the arrays; width is the number of floats per element.
class KelArray : public KelObject {
public:
    // Copies count elements; null or a count below 1 empties the array.
    virtual void setData(const float* values, int count) = 0;
    virtual int getCount() const = 0;
    virtual const float* getData() const = 0;
    virtual int getWidth() const = 0;

protected:
    using KelObject::KelObject;
};
