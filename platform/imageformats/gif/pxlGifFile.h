#pragma once

#include <memory>

#include "pxlDecodedFile.h"
#include "pxlGifDecoder.h"

// A GIF file: one colour-index image per image of the file, each with its colour
// map, transparent index, delay and position as items.
class pxlGifFile : public pxlDecodedFile {
 public:
  static const pxlClassList classList;  // {"pxlGifFile", pxlDecodedFile}
  const pxlClassList* getClassId() override { return &classList; }

 protected:
  const char* getDefaultDescription() override { return "GIF image"; }
  bool describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                pxlDecodeError& error) override;
  bool decode(int index, unsigned char* pixels, size_t size, pxlDecodeError& error) override;

 private:
  std::unique_ptr<pxlGifDecoder> decoder_;
};
