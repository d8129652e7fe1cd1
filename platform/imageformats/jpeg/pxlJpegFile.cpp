#include "pxlJpegFile.h"

#include <new>

const pxlClassList pxlJpegFile::classList = {"pxlJpegFile", &pxlDecodedFile::classList};

bool pxlJpegFile::describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                           pxlDecodeError& error) {
  decoder_.reset(new (std::nothrow) pxlJpegDecoder(maxBytes));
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
  if (decoder_->quality() > 0) image.quality = decoder_->quality();
  images.push_back(std::move(image));
  return true;
}

bool pxlJpegFile::decode(int, unsigned char* pixels, size_t size, pxlDecodeError& error) {
  if (!decoder_ || !decoder_->decode(pixels, size)) {
    if (decoder_) error = decoder_->error();
    return false;
  }
  return true;
}
