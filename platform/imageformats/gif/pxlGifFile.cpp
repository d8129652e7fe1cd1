/*
 * Connects the GIF decoder to the decoded-file base class. Describing the file creates the
 * decoder, parses the bytes and copies each image's properties into the base class's form; the
 * decoder is then kept, since decoding an image needs its frame table and its pointer to the
 * bytes.
 */
#include "pxlGifFile.h"

#include <new>

const pxlClassList pxlGifFile::classList = {"pxlGifFile", &pxlDecodedFile::classList};

bool pxlGifFile::describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                          pxlDecodeError& error) {
  decoder_.reset(new (std::nothrow) pxlGifDecoder(maxBytes));
  if (!decoder_) {
    error.set(pxlDecodeNoMemory, "no memory for the decoder");
    return false;
  }
  if (!decoder_->parse(bytes, size)) {
    error = decoder_->error();
    return false;
  }
  images.reserve(size_t(decoder_->imageCount()));
  for (int i = 0; i < decoder_->imageCount(); ++i) {
    const pxlGifDecoder::Image& from = decoder_->image(i);
    Image image;
    image.width = from.width;
    image.height = from.height;
    // One byte per pixel, which makes the base class's buffer size equal to the width * height
    // that the decoder insists on.
    image.channels = 1;
    image.colorIndex = true;
    image.x = from.x;
    image.y = from.y;
    image.delay = from.delay;
    image.transparent = from.transparent;
    image.palette = from.palette;
    images.push_back(std::move(image));
  }
  return true;
}

bool pxlGifFile::decode(int index, unsigned char* pixels, size_t size, pxlDecodeError& error) {
  if (!decoder_ || !decoder_->decode(index, pixels, size)) {
    if (decoder_) error = decoder_->error();
    return false;
  }
  return true;
}
