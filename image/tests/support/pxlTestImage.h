#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The little image file format of the test plug-ins (libhvpl_testformat and
// libhvpl_testpalette): "PXLTIMG1", then little-endian int32 header fields, the
// colour map (r, g, b per entry), the alpha table, then each image's bytes,
// interleaved, rows in the file's orientation.
struct TestImage {
  int x = 1, y = 1, z = 1, c = 1;
  int colorModel = 2;   // pxlColorModel
  int orientation = 1;  // pxlOrientation of the stored rows
  int rowsPerPage = 1;
  int numImages = 1;
  int transparent = -1;  // item 0
  int quality = 75;      // item 1
  int duration = 12;     // item 3; negative: the item fails
  int posX = 0, posY = 0;  // items 6, 7
  int alphaPresent = 0;
  std::vector<unsigned char> colormap;  // 3 bytes per entry
  std::vector<unsigned char> alpha;     // item 12's table
  std::vector<unsigned char> pixels;    // numImages * x * y * z * c bytes (may be short)

  std::vector<unsigned char> encode() const;
};

// Header field indices, shared with the plug-in.
enum TestImageField : int {
  kTiX, kTiY, kTiZ, kTiC, kTiModel, kTiOrientation, kTiRowsPerPage, kTiNumImages, kTiTransparent, kTiQuality,
  kTiDuration, kTiPosX, kTiPosY, kTiColormapLength, kTiAlphaPresent, kTiAlphaCount, kTiFieldCount
};
constexpr char kTestImageMagic[] = "PXLTIMG1";
