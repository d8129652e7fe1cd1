#include "pxlBmpFile.h"

#include <new>

const pxlClassList pxlBmpFile::classList = {"pxlBmpFile", &pxlDecodedFile::classList};

bool pxlBmpFile::describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                          pxlDecodeError& error) {
  decoder_.reset(new (std::nothrow) pxlBmpDecoder(maxBytes));
  if (!decoder_) {
    error.set(pxlDecodeNoMemory, "no memory for the decoder");
    return false;
  }
  if (!decoder_->readHeader(bytes, size)) {
    error = decoder_->error();
    return false;
  }
  Image image;
  image.width = decoder_->width();
  image.height = decoder_->height();
  image.channels = decoder_->channels();
  image.rows = decoder_->topDown() ? pxlOrientUpperLeft : pxlOrientLowerLeft;
  images.push_back(std::move(image));
  return true;
}

bool pxlBmpFile::decode(int, unsigned char* pixels, size_t size, pxlDecodeError& error) {
  if (!decoder_ || !decoder_->decode(pixels, size)) {
    if (decoder_) error = decoder_->error();
    return false;
  }
  return true;
}
