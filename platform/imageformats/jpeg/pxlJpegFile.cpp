/*
 * Presents a JPEG file as one image: describe starts the decoder and copies what its header gave
 * into an Image, and decode and decodeRows pass pixel requests on, ignoring the index.
 */
#include "pxlJpegFile.h"

const pxlClassList pxlJpegFile::classList = {"pxlJpegFile", &pxlDecodedFile::classList};

bool pxlJpegFile::describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                           pxlDecodeError& error) {
  if (!startDecoder(bytes, size, maxBytes, error)) return false;
  Image image;
  image.width = decoder_->width();
  image.height = decoder_->height();
  image.channels = decoder_->channels();
  // A quality of 0 means no luminance table was found, so the field keeps its default.
  if (decoder_->quality() > 0) image.quality = decoder_->quality();
  images.push_back(std::move(image));
  return true;
}

bool pxlJpegFile::decode(int, unsigned char* pixels, size_t size, pxlDecodeError& error) {
  return decodePixels(pixels, size, error);
}

int pxlJpegFile::decodeRows(int, RowSink sink, void* context, pxlDecodeError& error) {
  return decodeRowsWith(sink, context, error);
}
