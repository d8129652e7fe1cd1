// ZpImage: resizing by point sampling.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "ZpImage.h"
#include "detail/ZpBytes.h"
#include "detail/ZpImageSampler.h"
#include "detail/pxlDebugOutput.h"

namespace {

// Lets readRawRow serve both a ZpImage and a bare caller's buffer. It only points at the pixels.
struct RawImage {
  const unsigned char* pixels;
  int width, components;
};

// Row source for the sampler, where 0 means success. Rows are taken as tightly packed, and bytes
// widen to 0..255.
int readRawRow(short* out, int row, void* context) {
  const RawImage* img = static_cast<const RawImage*>(context);
  const int64_t n = int64_t(img->width) * img->components;
  const unsigned char* in = img->pixels + int64_t(row) * n;
  for (int64_t k = 0; k < n; ++k) out[k] = short(in[k]);
  return 0;
}

// Fills the row store with every destination row; false with the message written.
bool sampleAll(ZpImageSampler& sampler, short* store, int dstWidth, int dstHeight, int components) {
  if (!sampler.isValid()) {
    pxlDebugOutput("resizeImage: Error creating zoom object");
    return false;
  }
  const int64_t rowLength = int64_t(dstWidth) * components;
  for (int r = 0; r < dstHeight; ++r) {
    if (!sampler.produceRow(r, store + r * rowLength)) {
      pxlDebugOutput("resizeImage: Error resizing texture");
      return false;
    }
  }
  return true;
}

}  // namespace

// Adapts a ZpImage to the sampler's row source. The offset counts rows only, so rows below height
// come from the first plane.
int ZpImage::readRow(short* out, int row, void* image) {
  const ZpImage* img = static_cast<const ZpImage*>(image);
  RawImage raw{img->data, img->width, img->components};
  return readRawRow(out, row, &raw);
}

// Returns 1 on success, -1 without pixels or with a side below 1, and 0 for other failures, which
// leave the image unchanged. A volume ends up as its first plane, with depth 1.
long ZpImage::resizeImage(int newWidth, int newHeight) {
  if (!data || newWidth < 1 || newHeight < 1) return -1;
  const int64_t samples = ZpBytes::product(newWidth, newHeight, components, 1, kMaxBytes);
  if (samples < 0 || width < 1 || height < 1 || components < 1) {
    pxlDebugOutput("resizeImage: Error creating zoom output buffer");
    return 0;
  }
  ZpImageSampler sampler(&ZpImage::readRow, this, width, height, components, newWidth, newHeight);
  if (!sampler.isValid()) {
    pxlDebugOutput("resizeImage: Error creating zoom object");
    return 0;
  }
  // Holds the complete result, so that data is no longer read when the pixels are written back,
  // possibly over themselves.
  short* store = new (std::nothrow) short[size_t(samples > 0 ? samples : 1)];
  if (!store) {
    pxlDebugOutput("resizeImage: Error creating zoom output buffer");
    return 0;
  }
  if (!sampleAll(sampler, store, newWidth, newHeight, components)) {
    delete[] store;
    return 0;
  }
  // An owned buffer that is large enough takes the result in place; otherwise a new
  // one does, and the old pixels stay untouched until it exists.
  const int64_t oldPixels = ZpBytes::product(width, height, depth, 1, kMaxBytes);
  unsigned char* target = data;
  // Components do not change, so comparing pixel counts is enough: 8 x 8 to 4 x 4 needs 16 of 64
  // and stays in place. A handed-out buffer is not overwritten, and an oldPixels of -1 also forces
  // a new one.
  if (handedOut || oldPixels < int64_t(newWidth) * newHeight) {
    target = ZpBytes::allocate(samples);
    if (!target) {
      delete[] store;
      return 0;
    }
  }
  for (int64_t k = 0; k < samples; ++k) target[k] = static_cast<unsigned char>(store[k] & 0xFF);
  delete[] store;
  if (target != data) adoptData(target);
  handedOut = 0;
  width = newWidth;
  height = newHeight;
  depth = 1;
  return 1;
}

// The same sampling on the caller's memory: rowStore needs width * height * components shorts of
// the destination size, and destination as many bytes. Only the first plane is read.
long ZpImage::resizeImageWithBuf(unsigned char* source, unsigned char* destination, short* rowStore,
                                 ZpSize& sourceSize, ZpSize& destinationSize) {
  if (!source || !destination || !rowStore || sourceSize.components != destinationSize.components) return 0;
  const int64_t samples =
      ZpBytes::product(destinationSize.width, destinationSize.height, destinationSize.components, 1, kMaxBytes);
  if (samples < 0) return 0;
  RawImage raw{source, sourceSize.width, sourceSize.components};
  ZpImageSampler sampler(&readRawRow, &raw, sourceSize.width, sourceSize.height, sourceSize.components,
                         destinationSize.width, destinationSize.height);
  if (!sampleAll(sampler, rowStore, destinationSize.width, destinationSize.height, destinationSize.components))
    return 0;
  // Written after the last source row was read, so destination may overlap source.
  for (int64_t k = 0; k < samples; ++k) destination[k] = static_cast<unsigned char>(rowStore[k] & 0xFF);
  return 1;
}
