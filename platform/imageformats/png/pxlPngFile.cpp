/*
 * Presents a PNG file as one image: describe starts the decoder and copies its size, channels and
 * any palette into an Image, and decode and decodeRows then take the pixels from the decoder,
 * ignoring the index.
 */
#include "pxlPngFile.h"

const pxlClassList pxlPngFile::classList = {"pxlPngFile", &pxlDecodedFile::classList};

bool pxlPngFile::describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                          pxlDecodeError& error) {
  if (!startDecoder(bytes, size, maxBytes, error)) return false;
  Image image;
  image.width = decoder_->width();
  image.height = decoder_->height();
  image.channels = decoder_->channels();
  image.colorIndex = decoder_->isPalette();
  if (image.colorIndex) {
    const unsigned char* rgb = decoder_->paletteRGB();
    image.palette.assign(rgb, rgb + 3 * decoder_->paletteEntries());
    image.alphaTablePresent = decoder_->alphaEntries() > 0;
    // This table can be shorter than the palette, as it holds alphas for the leading entries only.
    image.alphaTable.assign(decoder_->alphaTable(), decoder_->alphaTable() + decoder_->alphaEntries());
  }
  images.push_back(std::move(image));
  return true;
}

bool pxlPngFile::decode(int, unsigned char* pixels, size_t size, pxlDecodeError& error) {
  return decodePixels(pixels, size, error);
}

int pxlPngFile::decodeRows(int, RowSink sink, void* context, pxlDecodeError& error) {
  return decodeRowsWith(sink, context, error);
}
