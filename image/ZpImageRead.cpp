// ZpImage: reading images from files, colour-index expansion and file properties.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ZpImage.h"
#include "detail/ZpBytes.h"
#include "detail/pxlDebugOutput.h"
#include "pxlColormap.h"
#include "pxlConfig.h"
#include "pxlError.h"
#include "pxlFile.h"
#include "pxlFormat.h"

namespace {

// Low byte of a colour-map value truncated toward zero; values no integer can hold
// give 0 instead of an undefined conversion.
unsigned char lowByte(double v) {
  if (!(std::fabs(v) < 9.0e18)) return 0;
  return static_cast<unsigned char>(static_cast<int64_t>(v) & 0xFF);
}

}  // namespace

long ZpImage::readImage(const char*& name) {
  closeFile("Error closing input file\n");
  pxlStatus status = pxlSuccess;
  try {
    file = pxlFile::open(name, 0, &status);
  } catch (...) {
    file = nullptr;
  }
  if (!file) return -6;
  return readImage(-1);
}

long ZpImage::readImage(int n) {
  if (!file) return 0;
  const char* name = file->getFileName() ? file->getFileName() : "(unnamed)";
  pxlStatus status = pxlSuccess;
  try {
    if (n > 0 && n <= file->getNumImgs()) file->setCurrentImg(n);  // a failed selection keeps the current image

    const pxlSize s = file->getStoredDimensions();
    if (s.x < 1 || s.y < 1 || s.z < 1 || s.c < 1) {
      pxlError(pxlSevError, "ZpImage::readImage: %s holds an image of %d x %d x %d x %d", name, s.x, s.y, s.z, s.c);
      status = pxlCorruptData;
    } else if (sideLimit > 0 && (s.x > sideLimit || s.y > sideLimit)) {
      releaseData();
      width = s.x;
      height = s.y;
      depth = components = 0;
      return -9;
    } else {
      // Checked before anything is allocated: header sizes are untrusted.
      const int64_t bytes = ZpBytes::product(s.x, s.y, s.z, s.c, kMaxBytes);
      if (bytes < 0) {
        pxlError(pxlSevError, "ZpImage::readImage: %s declares an image of %d x %d x %d x %d, larger than %lld bytes",
                 name, s.x, s.y, s.z, s.c, kMaxBytes);
        return -8;
      }
      unsigned char* pixels = ZpBytes::allocate(bytes);
      if (!pixels) {
        releaseData();
        width = height = depth = components = 0;
        return -8;
      }
      adoptData(pixels);
      // The buffer and the sizes describe each other even when the read fails.
      width = s.x;
      height = s.y;
      depth = s.z;
      components = s.c;
      properties &= ~kBinaryAlpha;
      const pxlOrientation rows = renderFormat == kBottomUp ? pxlOrientLowerLeft : file->getOrientation();
      // Interleaved whatever the file's order: the player's buffers always are.
      const pxlConfig layout(pxlDataUChar, pxlOrderInterleaved, s.c, nullptr, 0, rows);
      status = file->getTile(0, 0, 0, s.x, s.y, s.z, data, &layout);
    }
  } catch (...) {
    status = pxlReadFailed;
  }
  if (status != pxlSuccess) {
    closeFile("Error closing image file\n");
    return -5;
  }
  if (file->getColorModel() == pxlCMColorIndex)
    fromCMtoRGBA();
  else
    verifyFormat();
  return 1;
}

void ZpImage::fromCMtoRGBA() {
  if (!data || !file) return;
  const pxlColormap* map = nullptr;
  int entries = 0;
  try {
    if (file->getColormap(map) == pxlSuccess && map) entries = map->getLength();
  } catch (...) {
    map = nullptr;
  }
  if (!map) entries = 0;

  const char* formatName = file->getFormat() ? file->getFormat()->getName() : nullptr;
  int out = 3;
  int transparent = -1;
  const unsigned char* alphaTable = nullptr;
  int alphaCount = 0;
  bool gifTransparency = false;
  try {
    if (formatName && std::strcmp(formatName, "GIF") == 0) {
      int index = -1;
      if (file->getItem(0, &index) == pxlSuccess && index != -1) {
        out = 4;
        transparent = index & 0xFF;
        gifTransparency = true;
      }
    } else if (formatName && std::strcmp(formatName, "PNG") == 0) {
      int present = 0, count = 0;
      unsigned char* alpha = nullptr;
      if (file->getItem(12, &present, &count, &alpha) != pxlSuccess) {
        pxlDebugOutput("Error reading PNG alpha\n");
      } else if (present == 1 && count >= 1 && count <= entries && alpha) {
        out = 4;
        alphaTable = alpha;
        alphaCount = count;
      }
    } else {
      pxlDebugOutput("Warning! fromCMtoRGBA ignoring alpha.\n");
    }
  } catch (...) {
    out = 3;
    alphaTable = nullptr;
  }

  // Indices are bytes here, so one table of 256 colours covers every pixel.
  unsigned char rgb[256][3] = {};
  const int known = entries < 256 ? entries : 256;
  for (int i = 0; i < known; ++i)
    for (int ch = 0; ch < 3; ++ch) rgb[i][ch] = lowByte(map->getVal(map->getDomainMin() + i, ch));

  const int64_t pixels = ZpBytes::product(width, height, depth, 1, kMaxBytes);
  if (pixels < 0) return;
  unsigned char* result = ZpBytes::allocate(pixels * out);
  if (!result) return;
  bool grey = true, binary = true;
  for (int64_t p = 0; p < pixels; ++p) {
    const int i = data[p * components];
    unsigned char* px = result + p * out;
    px[0] = rgb[i][0];
    px[1] = rgb[i][1];
    px[2] = rgb[i][2];
    if (i < entries && (px[0] != px[1] || px[1] != px[2])) grey = false;
    if (out == 4) {
      if (alphaTable)
        px[3] = i < alphaCount ? alphaTable[i] : 255;
      else
        px[3] = i == transparent ? 0 : 255;
      binary = binary && (px[3] == 0 || px[3] == 255);
    }
  }
  adoptData(result);
  components = out;
  if (gifTransparency || (alphaTable && binary))
    properties |= kBinaryAlpha;
  else
    properties &= ~kBinaryAlpha;
  if (grey) convertImage(ZpColorFormat(out), out == 4 ? kLuminanceAlpha : kLuminance);
}

int ZpImage::getProperty(ZpProperties property) {
  const int p = property;
  auto item = [this](int tag, int& value) {
    try {
      return file->getItem(tag, &value) == pxlSuccess;
    } catch (...) {
      return false;
    }
  };
  if (p & kQuality) {
    if (!file) return 0;
    int value = 0;
    if (!item(1, value)) pxlDebugOutput("Error reading image quality\n");
    return value;
  }
  if (p & kBinaryAlpha) return properties & p;
  if (p & kImageCount) {
    if (!file) return 0;
    try {
      return file->getNumImgs();
    } catch (...) {
      return 0;
    }
  }
  if (p & kFrameDuration) {
    if (!file) return 0;
    int value = 0;
    if (!item(3, value)) {
      pxlDebugOutput("Error reading frame duration.\n");
      return 10;
    }
    return value & 0xFFFF;
  }
  if (p & (kXPosition | kYPosition)) {
    if (!file) return 0;
    int value = 0;
    if (!item((p & kXPosition) ? 6 : 7, value)) {
      pxlDebugOutput("Error reading position.\n");
      return 0;
    }
    return value & 0xFFFF;
  }
  return 0;
}

void ZpImage::setProperty(ZpProperties property, int value) {
  if (property & kQuality) {
    if (!file) return;
    bool ok;
    try {
      ok = file->setItem(1, value) == pxlSuccess;
    } catch (...) {
      ok = false;
    }
    if (!ok) pxlDebugOutput("Error setting image quality\n");
  } else if (property & kBinaryAlpha) {
    properties |= kBinaryAlpha;
  }
}
