#pragma once

#include "pxlDecodedFile.h"
#include "pxlSingleImageDecoding.h"
#include "pxlPngDecoder.h"

// A PNG file: one image. Palette images stay colour-index images with the
// palette as colour map and the tRNS alphas as item 12, so that the player
// expands them itself.
class pxlPngFile : public pxlDecodedFile, private pxlSingleImageDecoding<pxlPngDecoder> {
 public:
  static const pxlClassList classList;  // {"pxlPngFile", pxlDecodedFile}
  const pxlClassList* getClassId() override { return &classList; }

 protected:
  const char* getDefaultDescription() override { return "PNG image"; }
  bool describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                pxlDecodeError& error) override;
  bool decode(int index, unsigned char* pixels, size_t size, pxlDecodeError& error) override;
  int decodeRows(int index, RowSink sink, void* context, pxlDecodeError& error) override;
};
