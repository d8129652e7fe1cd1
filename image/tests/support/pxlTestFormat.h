#pragma once

#include "pxlFormat.h"

// A format made inside a test: it registers with the database entry of its name
// like a plug-in's static format, and accepts whatever the test says it does.
class TestFormat : public pxlFormat {
 public:
  explicit TestFormat(const char* name) : pxlFormat(name) {}

  int supportsAll = 1;            // the answer of every *IsSupported query
  int typeMask = pxlDataAllMask;  // further limits typeIsSupported
  int modelMask = ~0;             // bit m: colour model m is supported
  pxlFile* (*make)() = nullptr;   // newFileObj

  int typeIsSupported(pxlDataType t) override { return supportsAll && (typeMask & t) ? 1 : 0; }
  int orderIsSupported(pxlOrder) override { return supportsAll; }
  int orientationIsSupported(pxlOrientation) override { return supportsAll; }
  int colorModelIsSupported(pxlColorModel m) override {
    return supportsAll && m >= 0 && m < 31 && ((modelMask >> m) & 1) ? 1 : 0;
  }
  int compressionIsSupported(pxlCompression) override { return supportsAll; }
  int sizeIsSupported(int, int, int, int, pxlOrientation) override { return supportsAll; }
  int pagingIsSupported() override { return supportsAll; }
  int pageSizeIsSupported(int, int, int, int, int, int, int, int, pxlOrientation) override { return supportsAll; }
  int randomAccessReadIsSupported() override { return supportsAll; }
  int randomAccessWriteIsSupported() override { return supportsAll; }
  pxlDataType getPreferredType() override { return pxlDataUChar; }
  pxlOrder getPreferredOrder() override { return pxlOrderInterleaved; }
  pxlOrientation getPreferredOrientation() override { return pxlOrientUpperLeft; }
  pxlColorModel getPreferredColorModel(int) override { return pxlCMRGB; }
  pxlCompression getPreferredCompression() override { return pxlCompNone; }
  void getPreferredPageSize(int x, int y, int z, int c, int& px, int& py, int& pz, int& pc, pxlOrientation) override {
    px = x, py = y, pz = z, pc = c;
  }
  pxlFile* newFileObj() override { return make ? make() : nullptr; }
};
