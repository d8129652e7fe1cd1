#pragma once

#include <memory>
#include <new>

#include "pxlDecodeError.h"

// The decoder of a one-image file: made when the file is described, asked for the
// header there and for the pixels later. D has readHeader, decode and error.
template <class D>
class pxlSingleImageDecoding {
 protected:
  bool startDecoder(const unsigned char* bytes, size_t size, int64_t maxBytes, pxlDecodeError& error) {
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
    if (!decoder_) return false;
    if (!decoder_->decode(pixels, size)) {
      error = decoder_->error();
      return false;
    }
    return true;
  }

  std::unique_ptr<D> decoder_;
};
