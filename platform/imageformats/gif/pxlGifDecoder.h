#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pxlDecodeError.h"

// Decodes the images of a GIF file held in memory into colour indices, one byte
// per pixel, interlaced images in row order. parse walks every record once
// without decoding pixels; decode then decodes any one image by starting giflib
// again at that image's descriptor.
//
// Image 0 is laid on the logical screen when it does not cover it (the screen
// grown to hold it, the rest filled with its transparent index, else the
// background index), so that the first image of an animation is the whole
// picture later images are placed on. Every other image is as stored, with its
// position on the screen.
class pxlGifDecoder {
 public:
  struct Image {
    int width = 0, height = 0;
    int x = 0, y = 0;
    int delay = -1;        // hundredths of a second from its control extension; -1 without one
    int transparent = -1;  // -1 when none
    std::vector<unsigned char> palette;  // RGB triples: the local table, else the global one
  };

  // Images, and image 0 on its screen, of more than maxBytes pixels are refused.
  explicit pxlGifDecoder(int64_t maxBytes);
  ~pxlGifDecoder();
  pxlGifDecoder(const pxlGifDecoder&) = delete;
  pxlGifDecoder& operator=(const pxlGifDecoder&) = delete;

  // The bytes must stay valid until the decoder goes. A file that stops after a
  // whole image, without its trailer, is accepted. false with error() set.
  bool parse(const unsigned char* data, size_t size);
  int imageCount() const { return int(frames_.size()); }
  const Image& image(int index) const { return frames_[size_t(index)].image; }
  // width * height bytes of image index.
  bool decode(int index, unsigned char* pixels, size_t size);

  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  const pxlDecodeError& error() const { return error_; }

  // More images than this are refused: each costs memory before any is decoded.
  static constexpr int kMaxImages = 65535;

 private:
  struct Frame {
    Image image;
    int left = 0, top = 0, width = 0, height = 0;  // as stored
    bool interlaced = false;
    size_t at = 0;  // just after the image separator
  };

  int64_t maxBytes_;
  const unsigned char* data_;
  size_t size_;
  int screenWidth_, screenHeight_;
  int background_;
  std::vector<Frame> frames_;
  pxlDecodeError error_;
};
