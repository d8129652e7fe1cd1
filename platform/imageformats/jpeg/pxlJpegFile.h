#pragma once

#include "pxlDecodedFile.h"
#include "pxlSingleImageDecoding.h"
#include "pxlJpegDecoder.h"

// A JPEG file: one grey or RGB image. Item 1 answers the quality the file was
// most likely written with.
class pxlJpegFile : public pxlDecodedFile, private pxlSingleImageDecoding<pxlJpegDecoder> {
 public:
  static const pxlClassList classList;  // {"pxlJpegFile", pxlDecodedFile}
  const pxlClassList* getClassId() override { return &classList; }

 protected:
  const char* getDefaultDescription() override { return "JPEG image"; }
  bool describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                pxlDecodeError& error) override;
  bool decode(int index, unsigned char* pixels, size_t size, pxlDecodeError& error) override;
  int decodeRows(int index, RowSink sink, void* context, pxlDecodeError& error) override;
};
