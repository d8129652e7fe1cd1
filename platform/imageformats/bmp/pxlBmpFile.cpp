/*
 * Presents a BMP as a file with one image, taking its size and channels from the decoder once that
 * has started.
 */
#include "pxlBmpFile.h"

const pxlClassList pxlBmpFile::classList = {"pxlBmpFile", &pxlDecodedFile::classList};

bool pxlBmpFile::describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                          pxlDecodeError& error) {
  if (!startDecoder(bytes, size, maxBytes, error)) return false;
  Image image;
  image.width = decoder_->width();
  image.height = decoder_->height();
  image.channels = decoder_->channels();
  // Rows are not flipped; the orientation tells readers which end comes first.
  image.rows = decoder_->topDown() ? pxlOrientUpperLeft : pxlOrientLowerLeft;
  images.push_back(std::move(image));
  return true;
}

// The index is ignored because describe adds just one image.
bool pxlBmpFile::decode(int, unsigned char* pixels, size_t size, pxlDecodeError& error) {
  return decodePixels(pixels, size, error);
}

int pxlBmpFile::decodeRows(int, RowSink sink, void* context, pxlDecodeError& error) {
  return decodeRowsWith(sink, context, error);
}
