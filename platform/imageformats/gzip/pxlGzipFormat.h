/*
 * Describes gzip to the plug-in framework as a format that accepts any layout and creates the file
 * objects that do the decoding. The support queries ignore their arguments, and the preferred
 * values are fixed apart from the page size, which follows the requested dimensions.
 */
#pragma once

#include "pxlFormat.h"

// The gzip stream format (RFC 1952). Its files decode byte streams through
// decompressPage; they hold no image, so every layout is acceptable to create one.
class pxlGzipFormat : public pxlFormat {
 public:
  pxlGzipFormat();
  ~pxlGzipFormat() override;

  int typeIsSupported(pxlDataType) override { return 1; }
  int orderIsSupported(pxlOrder) override { return 1; }
  int orientationIsSupported(pxlOrientation) override { return 1; }
  int colorModelIsSupported(pxlColorModel) override { return 1; }
  int compressionIsSupported(pxlCompression) override { return 1; }
  int sizeIsSupported(int, int, int, int, pxlOrientation) override { return 1; }
  // Paging and random access are refused because the stream can only be decoded forward from its
  // start.
  int pagingIsSupported() override { return 0; }
  int pageSizeIsSupported(int, int, int, int, int, int, int, int, pxlOrientation) override { return 1; }
  int randomAccessReadIsSupported() override { return 0; }
  int randomAccessWriteIsSupported() override { return 0; }
  pxlDataType getPreferredType() override { return pxlDataUChar; }
  pxlOrder getPreferredOrder() override { return pxlOrderInterleaved; }
  pxlOrientation getPreferredOrientation() override { return pxlOrientUpperLeft; }
  pxlColorModel getPreferredColorModel(int) override { return pxlCMLuminance; }
  pxlCompression getPreferredCompression() override { return pxlCompZip; }
  // Proposes the whole requested size as one page, raising any dimension below 1 to 1: a request
  // of 0 x 5 x 1 x 3 gives 1 x 5 x 1 x 3.
  void getPreferredPageSize(int x, int y, int z, int c, int& px, int& py, int& pz, int& pc,
                            pxlOrientation) override;
  pxlFile* newFileObj() override;
};
