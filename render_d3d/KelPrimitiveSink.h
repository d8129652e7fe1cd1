#pragma once
// Where the vertex pipeline sends its finished work: the device, or a recorder in tests.
#include <cstdint>

#include "KelLitVertex.h"

class KelPrimitiveSink {
public:
    // kind: 1 point list, 3 line strip, 4 triangle list (the device's primitive types).
    virtual void drawPrimitive(int kind, int count, const KelLitVertex* vertices) = 0;
    // 32 rows of 32 bits, 128 bytes.
    virtual void setStipplePattern(const uint8_t* pattern) = 0;

protected:
    ~KelPrimitiveSink() = default;
};
