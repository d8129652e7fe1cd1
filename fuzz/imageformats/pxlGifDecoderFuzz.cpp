/*
 * Parses arbitrary bytes as a GIF and decodes up to 32 of its images, each into a buffer of one
 * byte per pixel.
 */
#include <cstdint>
#include <cstdlib>

#include "FuzzLimits.h"
#include "pxlGifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pxlGifDecoder decoder(kFuzzMaxBytes);
  if (!decoder.parse(data, size)) return 0;
  // Every image, as an animation is read; a cap keeps one input's time bounded.
  const int count = decoder.imageCount() < 32 ? decoder.imageCount() : 32;
  for (int i = 0; i < count; ++i) {
    const pxlGifDecoder::Image& image = decoder.image(i);
    const size_t bytes = size_t(image.width) * size_t(image.height);
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (!pixels) return 0;
    if (decoder.decode(i, pixels, bytes)) {
      volatile unsigned sum = 0;
      // Three values make one entry, so a palette of 12 holds 4; pixels of 4 and above are
      // skipped.
      const size_t entries = image.palette.size() / 3;
      for (size_t p = 0; p < bytes; ++p)
        if (pixels[p] < entries) sum = sum + image.palette[3 * size_t(pixels[p])];
    }
    std::free(pixels);
  }
  return 0;
}
