#pragma once
// Root of the four float arrays that face sets, line sets and point sets reference.
#include <cstddef>
#include <vector>

#include "KelObject.h"

// Operations shared by the arrays; width is the number of floats per element.
class KelArray : public KelObject {
public:
    // Copies count elements; null or a count below 1 empties the array.
    virtual void setData(const float* values, int count) = 0;
    // Takes count elements as they are, without a copy: values is left empty. A count below
    // 1, or values too short for it, empties the array.
    virtual void takeData(std::vector<float>&& values, int count) {
        setData(values.data(), values.size() >= std::size_t(count) * std::size_t(getWidth()) ? count : 0);
        std::vector<float>().swap(values);
    }
    virtual int getCount() const = 0;
    virtual const float* getData() const = 0;
    virtual int getWidth() const = 0;

protected:
    using KelObject::KelObject;
};
