#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pxlDecodeError.h"

// Decodes a JPEG image held in memory into 8-bit grey (one channel) or RGB (three);
// CMYK and YCCK images are converted to RGB, with Adobe's inverted CMYK
// recognised. Progressive images are read whole; a stream that ends early is an
// error, not a grey-filled picture, except that a missing end marker is accepted.
//
// libjpeg reports errors by longjmp. The guarded steps keep their state in a
// block of plain C structures owned by this object and hold nothing with a
// destructor.
class pxlJpegDecoder {
 public:
  // Images of more than maxBytes decoded bytes are refused before decoding, and
  // libjpeg's own working memory is held to the same figure.
  explicit pxlJpegDecoder(int64_t maxBytes);
  ~pxlJpegDecoder();
  pxlJpegDecoder(const pxlJpegDecoder&) = delete;
  pxlJpegDecoder& operator=(const pxlJpegDecoder&) = delete;

  // Reads the markers up to the first scan; the bytes must stay valid until the
  // decoder goes. false with error() set.
  bool readHeader(const unsigned char* data, size_t size);
  // After readHeader, once: width * height * channels bytes, rows top to bottom.
  bool decode(unsigned char* pixels, size_t size);
  using RowSink = void (*)(const unsigned char* row, int y, void* context);
  // After readHeader, once, instead of decode: each row, top to bottom, to sink as it is
  // decoded, so that only one row is held. 1 done, 0 failed.
  int decodeRows(RowSink sink, void* context);
  // A header was read and the image not yet.
  bool isReady() const { return ready_; }

  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  // The quality setting whose scaled standard table is nearest to the file's
  // luminance table (1..100); 0 when the file has none.
  int quality() const { return quality_; }
  bool isCmyk() const { return cmyk_; }
  // Warnings libjpeg raised about damaged data it could read past.
  int warnings() const;
  const pxlDecodeError& error() const { return error_; }

  // Scans beyond this many are refused: each one rereads the whole image, so a
  // small file of many scans would take unbounded time.
  static constexpr int kMaxScans = 1000;

  struct State;

 private:
  bool guardedReadHeader();
  // Into pixels, or with pixels null a row at a time to sink.
  bool guardedDecode(unsigned char* pixels, RowSink sink, void* context);
  void estimateQuality();

  std::unique_ptr<State> state_;
  int64_t maxBytes_;
  bool ready_;
  int width_, height_, channels_;
  int quality_;
  bool cmyk_;
  bool inverted_;  // Adobe's CMYK: 0 means full ink
  pxlDecodeError error_;
};
