#include "ZpTextureImage.h"

#include "ZpImage.h"
#include "ZpLog.h"

long ZpTextureImage::read(ZpImage& image, char const* file, char const* url) {
  image.limitSide(kMaxSide);
  long const result = image.readImage(file);
  if (result == -9)
    ZpLog::postWarn(0x80000517u, "Image '%s' is %d x %d pixels, more than the %d x %d a texture may have; it is not used",
                    url, image.getWidth(), image.getHeight(), kMaxSide, kMaxSide);
  return result;
}

long ZpTextureImage::check(char const* file, char const* url) {
  ZpImage image(ZpImage::kBottomUp);
  // Every row is still decoded, and checked, on the way to the one pixel.
  image.sampleTo([](int, int, int& width, int& height) { width = height = 1; });
  return read(image, file, url);
}
