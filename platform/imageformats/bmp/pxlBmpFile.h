#pragma once

#include "pxlBmpDecoder.h"
#include "pxlDecodedFile.h"
#include "pxlSingleImageDecoding.h"

// A BMP file: one RGB or RGBA image, its rows in the file's own order (the
// orientation says which way they run).
class pxlBmpFile : public pxlDecodedFile, private pxlSingleImageDecoding<pxlBmpDecoder> {
 public:
  static const pxlClassList classList;  // {"pxlBmpFile", pxlDecodedFile}
  const pxlClassList* getClassId() override { return &classList; }

 protected:
  const char* getDefaultDescription() override { return "BMP image"; }
  bool describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                pxlDecodeError& error) override;
  bool decode(int index, unsigned char* pixels, size_t size, pxlDecodeError& error) override;
  int decodeRows(int index, RowSink sink, void* context, pxlDecodeError& error) override;
};
