/*
 * Decodes a PNG into a buffer sized from its accepted header, then, for a palette image, reads the
 * colour and alpha tables.
 */
#include <cstdint>
#include <cstdlib>

#include "FuzzLimits.h"
#include "pxlPngDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pxlPngDecoder decoder(kFuzzMaxBytes);
  if (!decoder.readHeader(data, size)) return 0;
  const size_t bytes = size_t(decoder.width()) * size_t(decoder.height()) * size_t(decoder.channels());
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
  if (!pixels) return 0;
  if (decoder.decode(pixels, bytes) && decoder.isPalette()) {
    // The player indexes the palette and alpha table with every pixel.
    volatile unsigned sum = 0;
    // A pixel at or past paletteEntries() is skipped, since three times its value would index
    // beyond the colours.
    for (size_t i = 0; i < bytes; ++i)
      if (pixels[i] < decoder.paletteEntries()) sum = sum + decoder.paletteRGB()[3 * pixels[i]];
    for (int i = 0; i < decoder.alphaEntries(); ++i) sum = sum + decoder.alphaTable()[i];
  }
  std::free(pixels);
  return 0;
}
