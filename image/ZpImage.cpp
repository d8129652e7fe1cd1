/*
 * Holds an image's pixels with the sizes that describe them, and simplifies their format. New
 * buffers from allocatePixels and convertImage come in through adoptData, which frees the old
 * pixels only when handedOut says the image owns them. verifyFormat first reduces grey images
 * through convertImage, then sets the binary alpha bit from the components that remain.
 */
#include "ZpImage.h"

#include <cstdlib>
#include <cstring>

#include "detail/ZpBytes.h"
#include "detail/pxlDebugOutput.h"
#include "pxlDatabase.h"
#include "pxlFile.h"

namespace {

int componentsOf(int format) { return format >= 1 && format <= 4 ? format : 3; }

}  // namespace

ZpImage::ZpImage(ZpRenderFormat format)
    : width(0), height(0), depth(0), components(0), data(nullptr), renderFormat(format), properties(0),
      handedOut(0), file(nullptr) {}

ZpImage::ZpImage(ZpRenderFormat format, unsigned char* pixels, int w, int h, ZpColorFormat colors, int copy)
    : ZpImage(format) {
  width = w < 0 ? 0 : w;
  height = h < 0 ? 0 : h;
  depth = 1;
  components = componentsOf(colors);
  if (!copy) {
    data = pixels;
    handedOut = 1;
  } else {
    // An image over the limit gives -1, for which allocate returns null, and the image ends up
    // empty: 20000 x 20000 RGBA would be 1,600,000,000 bytes, above 2^30.
    const int64_t bytes = ZpBytes::product(components, width, height, 1, kMaxBytes);
    data = pixels ? ZpBytes::allocate(bytes) : nullptr;
    if (!data) {
      width = height = depth = components = 0;
      return;
    }
    if (bytes > 0) std::memcpy(data, pixels, size_t(bytes));
  }
  // For wrapped grey pixels this may put a smaller buffer of the image's own in place of data; the
  // caller's pixels are neither changed nor freed.
  verifyFormat();
}

ZpImage::~ZpImage() {
  releaseData();
  closeFile("Error closing output file\n");
}

ZpImage& ZpImage::operator=(const ZpImage& other) {
  width = other.width;
  height = other.height;
  depth = other.depth;
  components = other.components;
  data = other.data;
  renderFormat = other.renderFormat;
  properties = other.properties;
  handedOut = other.handedOut;
  file = other.file;
  return *this;
}

unsigned char* ZpImage::getData() {
  handedOut = 1;
  return data;
}

const char* ZpImage::getFileName() const { return file ? file->getFileName() : nullptr; }

const char* ZpImage::knownFormat(void* bytes, long length) {
  pxlDatabase* entry = pxlDatabase::findByMagic(bytes, length);
  return entry ? entry->getName() : nullptr;
}

void ZpImage::freeData(unsigned char* pixels) { std::free(pixels); }

void ZpImage::shutdown() { pxlShutdown(); }

void ZpImage::releaseData() {
  if (data && !handedOut) std::free(data);
  data = nullptr;
}

// The release must come before handedOut is cleared, since it reads the flag as it stood for the
// old buffer.
void ZpImage::adoptData(unsigned char* pixels) {
  // A wrapped or handed-out buffer stays with its holder; the new one is ours.
  releaseData();
  data = pixels;
  handedOut = 0;
}

bool ZpImage::allocatePixels(int64_t bytes, int w, int h, int d, int c) {
  unsigned char* pixels = ZpBytes::allocate(bytes);
  if (!pixels) {
    releaseData();
    width = height = depth = components = 0;
    return false;
  }
  adoptData(pixels);
  // The buffer and the sizes describe each other even when the read fails.
  width = w;
  height = h;
  depth = d;
  components = c;
  // The bit described the old pixels; verifyFormat can set it again for the new ones.
  properties &= ~kBinaryAlpha;
  return true;
}

void ZpImage::closeFile(const char* failureText) {
  if (!file) return;
  pxlFile* f = file;
  file = nullptr;
  pxlStatus s;
  try {
    s = f->close(0);
  } catch (...) {
    s = pxlCloseFailed;
  }
  if (s != pxlSuccess) pxlDebugOutput(failureText);
}

// Components are picked, not mixed: RGB (200, 100, 50) becomes luminance 200, which is exact only
// for grey pixels. The result is built in a separate buffer, so a failed allocation leaves the
// image as it was.
long ZpImage::convertImage(ZpColorFormat from, ZpColorFormat to) {
  const int f = componentsOf(from), t = componentsOf(to);
  if (f != components || !data) return 0;
  // Source component for each destination component.
  int keep[4];
  if (t == 1 && (f == 2 || f == 3 || f == 4)) {
    keep[0] = 0;
  } else if (f == 4 && t == 2) {
    // RGBA (10, 10, 10, 255) becomes (10, 255).
    keep[0] = 0, keep[1] = 3;
  } else if (f == 4 && t == 3) {
    keep[0] = 0, keep[1] = 1, keep[2] = 2;
  } else {
    return 0;
  }
  const int64_t pixels = ZpBytes::product(width, height, depth, 1, kMaxBytes);
  if (pixels < 0) return 0;
  unsigned char* out = ZpBytes::allocate(pixels * t);
  if (!out) return 0;
  const unsigned char* in = data;
  for (int64_t p = 0; p < pixels; ++p)
    for (int k = 0; k < t; ++k) out[p * t + k] = in[p * f + keep[k]];
  adoptData(out);
  components = t;
  return 1;
}

void ZpImage::verifyFormat() {
  if (!data) return;
  const int64_t pixels = ZpBytes::product(width, height, depth, 1, kMaxBytes);
  if (pixels < 0) return;
  if (components >= 3) {
    bool grey = true;
    // The scan stops at the first coloured pixel.
    for (int64_t p = 0; p < pixels && grey; ++p) {
      const unsigned char* px = data + p * components;
      grey = px[0] == px[1] && px[1] == px[2];
    }
    if (grey) {
      if (components == 3) convertImage(kRGB, kLuminance);
      else if (components == 4) convertImage(kRGBA, kLuminanceAlpha);
    }
  }
  // components is read again here because the conversion may have turned 4 into 2. Alpha is the
  // last component in both layouts, at p * 2 + 1 or p * 4 + 3.
  if (components == 2 || components == 4) {
    bool binary = true;
    for (int64_t p = 0; p < pixels && binary; ++p) {
      const unsigned char a = data[p * components + components - 1];
      binary = a == 0 || a == 255;
    }
    if (binary)
      properties |= kBinaryAlpha;
    else
      properties &= ~kBinaryAlpha;
  }
}
