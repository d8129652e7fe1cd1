#pragma once

#include "pxlTypes.h"

// One pixel value: nchans elements of one data type, owned by the pixel.
// Values move through doubles unscaled (unsigned char 200 into char is -56).
class pxlPixel {
 public:
  pxlPixel();
  pxlPixel(pxlDataType type, int nchans, const void* values);
  pxlPixel(const pxlPixel& other);
  pxlPixel& operator=(const pxlPixel& other);
  ~pxlPixel();

  // Type and count both non-zero: (re)sizes the storage and copies the elements from
  // values when given. Otherwise stores the type and empties the pixel. A negative
  // count counts as 0.
  void set(pxlDataType type, int nchans, const void* values);

  pxlDataType getDataType() const { return type_; }
  int getNumChans() const { return nchans_; }
  void* getData() const { return data_; }

  // The channel is limited to 0 .. nchans - 1; an empty pixel yields 0.0.
  double getElem(int chan) const;
  double operator[](int chan) const { return getElem(chan); }

  // A channel at or beyond the count grows the pixel (type 0 becomes double);
  // a negative channel does nothing. Integers keep the low bits of the value
  // truncated toward zero.
  void setElem(double value, int chan);

  // Becomes the source converted to type and nchans (0: the source's count);
  // chanList entries pick source channels, limited as getElem limits them.
  void convert(const pxlPixel& source, pxlDataType type, int nchans, const int* chanList);

  // Equal type, count and element bytes.
  int operator==(const pxlPixel& other) const;
  int operator!=(const pxlPixel& other) const { return !(*this == other); }

 private:
  pxlDataType type_;
  int nchans_;
  unsigned char* data_;
};
