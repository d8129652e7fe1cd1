#pragma once

class ZpImage;

// Reads a downloaded texture image (an ImageTexture's, a Background face's) with the
// player's bound on its size: a small compressed file may declare an image of gigabytes.
class ZpTextureImage {
public:
  static constexpr int kMaxSide = 8192;

  // ZpImage::readImage of file; an image wider or higher than kMaxSide is refused before
  // its pixels are allocated, with one warning naming url and size (answer -9). The image's
  // size rule (ZpImage::sampleTo) decides the size it is read at.
  static long read(ZpImage& image, char const* file, char const* url);
  // Whether file reads as a texture image, as read answers, holding no more than a row of
  // it: for an image that becomes a texture later.
  static long check(char const* file, char const* url);
};
