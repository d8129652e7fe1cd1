/*
 * Runs arbitrary bytes through the BMP decoder: a header it accepts sizes a heap buffer of width
 * times height times channels, which decode then fills.
 */
#include <cstdint>
#include <cstdlib>

#include "FuzzLimits.h"
#include "pxlBmpDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pxlBmpDecoder decoder(kFuzzMaxBytes);
  if (!decoder.readHeader(data, size)) return 0;
  const size_t bytes = size_t(decoder.width()) * size_t(decoder.height()) * size_t(decoder.channels());
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
  if (!pixels) return 0;
  decoder.decode(pixels, bytes);
  std::free(pixels);
  return 0;
}
