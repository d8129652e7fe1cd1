#pragma once

#include <cstddef>
#include <cstdint>

#include "pxlDecodeError.h"

// Decodes a BMP (device-independent bitmap) file held in memory into RGB, or RGBA
// when the file carries alpha that is not all zero. Reads the core, information
// and version 2 to 5 headers; 1, 4 and 8-bit palette images, uncompressed or
// run-length encoded (8 and 4 bits); 16 and 32-bit images with or without
// bit-field masks; 24-bit images. Rows come out in the stored order, which is
// bottom-up unless the height is negative.
class pxlBmpDecoder {
 public:
  // Images of more than maxBytes decoded bytes are refused before any allocation.
  explicit pxlBmpDecoder(int64_t maxBytes);
  pxlBmpDecoder(const pxlBmpDecoder&) = delete;
  pxlBmpDecoder& operator=(const pxlBmpDecoder&) = delete;

  // Checks the headers, the palette and that the pixel data lies inside the
  // bytes, which must stay valid until the decoder goes. false with error() set.
  bool readHeader(const unsigned char* data, size_t size);
  // After readHeader: width * height * channels bytes in the stored row order.
  bool decode(unsigned char* pixels, size_t size);
  // After readHeader: each row in the stored order to sink as it is decoded; 1 done, 0
  // failed, -1 for run-length data, which is decoded whole.
  int decodeRows(void (*sink)(const unsigned char* row, int y, void* context), void* context);
  // A header was read and nothing failed since: the pixels can be decoded.
  bool isReady() const { return data_ && width_ >= 1 && !error_.failed(); }

  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  bool topDown() const { return topDown_; }
  const pxlDecodeError& error() const { return error_; }

 private:
  struct Field {  // one channel of a bit-field pixel
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
  };

  bool readMasks(size_t at, int count);
  bool checkRows();
  bool findAlpha();
  void setField(Field& f, uint32_t mask);
  static unsigned char extract(const Field& f, uint32_t pixel);
  uint32_t pixelAt(const unsigned char* row, int x) const;
  void decodeRow(const unsigned char* src, unsigned char* dst) const;
  bool decodeRunLength(unsigned char* pixels);
  void put(unsigned char* pixels, int64_t x, int64_t y, int index) const;

  int64_t maxBytes_;
  const unsigned char* data_;
  size_t size_;
  int width_, height_, channels_;
  bool topDown_;
  int bitsPerPixel_;
  uint32_t compression_;
  size_t pixelsAt_;
  size_t stride_;
  int paletteEntries_;
  unsigned char palette_[256 * 3];
  Field red_, green_, blue_, alpha_;
  bool bitFields_;
  pxlDecodeError error_;
};
