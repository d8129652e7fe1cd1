#pragma once

#include <memory>
#include <new>

#include "pxlDecodeError.h"
#include "pxlFile.h"

// The decoder of a one-image file: made when the file is described, asked for the
// header there and for the pixels later. D has readHeader, decode, isReady and error;
// decodeRowsWith needs decodeRows too. A decoder reads its image once: a second read of
// the pixels starts a fresh one over the same bytes.
template <class D>
class pxlSingleImageDecoding {
 protected:
  bool startDecoder(const unsigned char* bytes, size_t size, int64_t maxBytes, pxlDecodeError& error) {
    bytes_ = bytes;
    size_ = size;
    maxBytes_ = maxBytes;
    decoder_.reset(new (std::nothrow) D(maxBytes));
    if (!decoder_) {
      error.set(pxlDecodeNoMemory, "no memory for the decoder");
      return false;
    }
    if (!decoder_->readHeader(bytes, size)) {
      error = decoder_->error();
      return false;
    }
    return true;
  }

  bool decodePixels(unsigned char* pixels, size_t size, pxlDecodeError& error) {
    if (!freshDecoder(error)) return false;
    if (!decoder_->decode(pixels, size)) {
      error = decoder_->error();
      return false;
    }
    return true;
  }

  // As pxlDecodedFile::decodeRows.
  int decodeRowsWith(pxlFile::RowSink sink, void* context, pxlDecodeError& error) {
    if (!freshDecoder(error)) return 0;
    const int done = decoder_->decodeRows(sink, context);
    if (done == 0) error = decoder_->error();
    return done;
  }

  std::unique_ptr<D> decoder_;

 private:
  bool freshDecoder(pxlDecodeError& error) {
    if (decoder_ && decoder_->isReady()) return true;
    if (!bytes_) return false;
    return startDecoder(bytes_, size_, maxBytes_, error);
  }

  const unsigned char* bytes_ = nullptr;
  size_t size_ = 0;
  int64_t maxBytes_ = 0;
};
