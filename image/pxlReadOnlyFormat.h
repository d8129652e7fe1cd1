/*
 * Answers the capability and preference queries of pxlFormat with fixed zeros, so a derived format
 * overrides just those where it has something to offer. The answers depend on neither arguments
 * nor state.
 */
#pragma once

#include "pxlFormat.h"

// A ready base for formats that only read: every capability answer is 0 and every
// preference 0; a plug-in overrides newFileObj and whatever else it supports.
class pxlReadOnlyFormat : public pxlFormat {
 public:
  int typeIsSupported(pxlDataType) override { return 0; }
  int orderIsSupported(pxlOrder) override { return 0; }
  int orientationIsSupported(pxlOrientation) override { return 0; }
  int colorModelIsSupported(pxlColorModel) override { return 0; }
  int compressionIsSupported(pxlCompression) override { return 0; }
  int sizeIsSupported(int, int, int, int, pxlOrientation) override { return 0; }
  int pagingIsSupported() override { return 0; }
  int pageSizeIsSupported(int, int, int, int, int, int, int, int, pxlOrientation) override { return 0; }
  int randomAccessReadIsSupported() override { return 0; }
  int randomAccessWriteIsSupported() override { return 0; }
  // The preferences are zeros cast to the enum types. For orientation, color model and
  // compression, values start at 1, so 0 names none of them.
  pxlDataType getPreferredType() override { return pxlDataType(0); }
  pxlOrder getPreferredOrder() override { return pxlOrder(0); }
  pxlOrientation getPreferredOrientation() override { return pxlOrientation(0); }
  pxlColorModel getPreferredColorModel(int) override { return pxlColorModel(0); }
  pxlCompression getPreferredCompression() override { return pxlCompression(0); }
  // Writes none of the four reference arguments, so they keep whatever the caller put in them
  // before the call.
  void getPreferredPageSize(int, int, int, int, int&, int&, int&, int&, pxlOrientation) override {}
  ~pxlReadOnlyFormat() override;

 protected:
  // Protected, so the class can be built only as the base of another.
  explicit pxlReadOnlyFormat(const char* name);
};
