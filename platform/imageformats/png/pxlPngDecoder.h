#pragma once

#include <cstddef>
#include <cstdint>

#include "pxlDecodeError.h"

struct png_struct_def;
struct png_info_def;

// Decodes a PNG image held in memory into 8-bit samples: grey, grey-alpha, RGB or
// RGBA (16-bit samples keep their high bytes, grey below 8 bits is scaled up, a
// colour key becomes an alpha channel), or palette images as one index byte per
// pixel with the palette and its alpha table beside them. Interlaced images come
// out in row order.
//
// libpng reports errors by longjmp. Every step it can leave that way runs in a
// guarded member that keeps its state in this object and holds nothing with a
// destructor; the buffers it fills are owned by the caller or by this object.
class pxlPngDecoder {
 public:
  // Images of more than maxBytes decoded bytes are refused before any allocation.
  explicit pxlPngDecoder(int64_t maxBytes);
  ~pxlPngDecoder();
  pxlPngDecoder(const pxlPngDecoder&) = delete;
  pxlPngDecoder& operator=(const pxlPngDecoder&) = delete;

  // Reads the chunks before the image data; the bytes must stay valid until the
  // decoder goes. false with error() set.
  bool readHeader(const unsigned char* data, size_t size);
  // After readHeader, once: width * height * channels bytes, rows top to bottom.
  bool decode(unsigned char* pixels, size_t size);
  // After readHeader, once, instead of decode: each row, top to bottom, to sink as it is
  // decoded, so that only one row is held. 1 done, 0 failed, -1 for an interlaced image
  // (its first rows come whole only with the last pass), which is left to decode.
  int decodeRows(void (*sink)(const unsigned char* row, int y, void* context), void* context);
  // A header was read and the image not yet.
  bool isReady() const { return ready_; }

  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  bool isPalette() const { return palette_; }
  int paletteEntries() const { return paletteEntries_; }
  const unsigned char* paletteRGB() const { return paletteRGB_; }
  // Alpha of the first alphaEntries() palette entries (0 without a table).
  int alphaEntries() const { return alphaEntries_; }
  const unsigned char* alphaTable() const { return alpha_; }
  const pxlDecodeError& error() const { return error_; }

 private:
  bool guardedReadHeader();
  bool guardedDecode();
  bool guardedRows(void (*sink)(const unsigned char* row, int y, void* context), void* context);
  void readBytes(unsigned char* out, size_t n);
  static void onError(png_struct_def* png, const char* message);
  static void onWarning(png_struct_def* png, const char* message);
  static void onRead(png_struct_def* png, unsigned char* out, size_t n);

  int64_t maxBytes_;
  png_struct_def* png_;
  png_info_def* info_;
  const unsigned char* data_;
  size_t size_;
  size_t at_;
  unsigned char** rows_;  // malloc; row pointers into the caller's pixels
  unsigned char* row_;    // malloc; the row decodeRows hands on
  bool ready_;            // the header was read and nothing failed since
  int width_, height_, channels_;
  bool palette_;
  int paletteEntries_;
  int alphaEntries_;
  unsigned char paletteRGB_[256 * 3];
  unsigned char alpha_[256];
  pxlDecodeError error_;
};
