/*
 * Stores counted tuples of floats behind the array interfaces, with one template serving widths 2
 * and 3. Data comes in by copy or by taking over a caller's vector; either way the old contents go
 * first, so input that is refused leaves the array empty instead of stale.
 */
#pragma once
// The utility library's arrays: each keeps its own copy of what it is given.
#include <new>
#include <vector>

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "ZpLog.h"

template <class Interface, int Width>
class KelFloatArray final : public Interface {
public:
    void setData(const float* values, int count) override {
        values_.clear();
        count_ = 0;
        if (!values || count < 1) return;
        try {
            values_.assign(values, values + static_cast<size_t>(count) * Width);
            count_ = count;
        } catch (const std::bad_alloc&) {
            ZpLog::postWarn(0x80000001u, "Render array: no memory for %d elements; array left empty", count);
        }
    }
    // The caller's vector ends up empty whether or not it was accepted. Surplus floats are cut
    // off: at width 3, a count of 2 with 7 floats keeps 6, while 5 floats are refused.
    void takeData(std::vector<float>&& values, int count) override {
        values_.clear();
        count_ = 0;
        if (count >= 1 && values.size() >= static_cast<size_t>(count) * Width) {
            values_.swap(values);
            values_.resize(static_cast<size_t>(count) * Width);
            count_ = count;
        }
        std::vector<float>().swap(values);
    }
    int getCount() const override { return count_; }
    const float* getData() const override { return count_ ? values_.data() : nullptr; }
    int getWidth() const override { return Width; }

private:
    std::vector<float> values_;
    int count_ = 0;
};

using KelCoordinateArray = KelFloatArray<KelCoordinates, 3>;
using KelNormalArray = KelFloatArray<KelNormals, 3>;
using KelTexCoordArray = KelFloatArray<KelTexCoords, 2>;
using KelColorArray = KelFloatArray<KelColors, 3>;
