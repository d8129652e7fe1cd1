#pragma once

class ZpImage;

// Reads a downloaded texture image (an ImageTexture's, a Background face's) with the
// player's bound on its size: the back-end keeps no more than 2048 pixels a side, and a
// small compressed file may declare an image of gigabytes.
class ZpTextureImage {
public:
  static constexpr int kMaxSide = 8192;

  // ZpImage::readImage of file; an image wider or higher than kMaxSide is refused before
  // its pixels are allocated, with one warning naming url and size (answer -9).
  static long read(ZpImage& image, char const* file, char const* url);
};
