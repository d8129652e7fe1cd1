#pragma once

#include <cstddef>
#include <cstdint>

// Byte buffers of the player API: plain malloc blocks, so that the engine frees
// whatever it was handed with ZpImage::freeData or ZpDecode::freeData.
namespace ZpBytes {

// a * b * c * d bytes, or -1 when a factor is negative or the product exceeds limit.
int64_t product(int64_t a, int64_t b, int64_t c, int64_t d, int64_t limit);

// At least one byte, so that an empty image still has a buffer; null on failure.
unsigned char* allocate(int64_t bytes);

}  // namespace ZpBytes
