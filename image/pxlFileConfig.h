#pragma once

#include "pxlSize.h"
#include "pxlTypes.h"

class pxlFile;

// What a file to be created should be. A field of 0 (any component of a size) is
// defaulted: the format chooses it (pxlFormat::applyDefaults).
class pxlFileConfig {
 public:
  explicit pxlFileConfig(const pxlSize* dimensions = nullptr, pxlDataType type = pxlDataType(0),
                         pxlOrder order = pxlOrder(0), pxlColorModel model = pxlColorModel(0),
                         pxlOrientation orientation = pxlOrientation(0), pxlCompression compression = pxlCompression(0),
                         const pxlSize* pageDimensions = nullptr);
  // The file's fields, both sizes mapped to the lower-left orientation; null gives
  // all zeros.
  explicit pxlFileConfig(pxlFile* file);

  void reset();

  void setDimensions(const pxlSize& s) { dimensions_ = s; }
  void setDataType(pxlDataType t) { dataType_ = t; }
  void setOrder(pxlOrder o) { order_ = o; }
  void setColorModel(pxlColorModel m) { colorModel_ = m; }
  void setOrientation(pxlOrientation o) { orientation_ = o; }
  void setCompression(pxlCompression c) { compression_ = c; }
  void setPageDimensions(const pxlSize& s) { pageDimensions_ = s; }

  void getDimensions(pxlSize& s) const { s = dimensions_; }
  pxlDataType getDataType() const { return dataType_; }
  pxlOrder getOrder() const { return order_; }
  pxlColorModel getColorModel() const { return colorModel_; }
  pxlOrientation getOrientation() const { return orientation_; }
  pxlCompression getCompression() const { return compression_; }
  void getPageDimensions(pxlSize& s) const { s = pageDimensions_; }
  // The sizes with x and y exchanged when the configured orientation is transposed.
  void getSize(pxlSize& s) const;
  void getPageSize(pxlSize& s) const;

  int areDimensionsDefaulted() const;
  int arePageDimensionsDefaulted() const;
  int isDataTypeDefaulted() const { return dataType_ == 0; }
  int isOrderDefaulted() const { return order_ == 0; }
  int isColorModelDefaulted() const { return colorModel_ == 0; }
  int isOrientationDefaulted() const { return orientation_ == 0; }
  int isCompressionDefaulted() const { return compression_ == 0; }

 private:
  pxlSize dimensions_;
  pxlDataType dataType_;
  pxlOrder order_;
  pxlColorModel colorModel_;
  pxlOrientation orientation_;
  pxlCompression compression_;
  pxlSize pageDimensions_;
};
