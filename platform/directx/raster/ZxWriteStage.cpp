/*
 * Encodes the colour of each live pixel for the target and stores it, together with the quantized
 * depth when depth writing is on; other pixels leave both buffers as they were.
 */
#include "ZxWriteStage.h"

#include "ZxPixelMath.h"

void ZxWriteStage::run(ZxSpan& span) const
{
    const ZxPixelCodec& codec = state_.targetCodec;
    uint8_t* row = state_.target.pixels + ptrdiff_t(span.y) * state_.target.pitch;
    // The depth pitch counts bytes, hence the byte pointer for the row offset. A null row means
    // depth is not written.
    uint32_t* depthRow = state_.depthWrite
        ? reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(state_.target.depth) + ptrdiff_t(span.y) * state_.target.depthPitch)
        : nullptr;
    for (int i = 0; i < span.count; ++i) {
        if (!span.live[i])
            continue;
        uint8_t c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = uint8_t(zx::toByte(span.attr[ZxRed + k][i]));
        uint32_t value = codec.indexed() ? state_.nearest->lookup(c[0], c[1], c[2]) : codec.encode(c);
        codec.write(row + ptrdiff_t(span.x + i) * codec.bytesPerPixel(), value);
        if (depthRow)
            depthRow[span.x + i] = span.depth[i];
    }
}
