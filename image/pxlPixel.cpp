/*
 * Keeps one pixel in a raw byte buffer whose layout is given by type_ and nchans_, and moves
 * single elements in and out as doubles. The constructors and assignment go through set, while
 * setElem and convert can also replace the buffer. New storage is obtained before the old is
 * released, so a failed allocation leaves the pixel unchanged.
 */
#include "pxlPixel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "detail/pxlElementIO.h"
#include "pxlDataModel.h"

pxlPixel::pxlPixel() : type_(pxlDataType(0)), nchans_(0), data_(nullptr) {}

// Delegating to the empty constructor first gives set a null data_ and a defined type and count to
// compare with.
pxlPixel::pxlPixel(pxlDataType type, int nchans, const void* values) : pxlPixel() { set(type, nchans, values); }

pxlPixel::pxlPixel(const pxlPixel& other) : pxlPixel() { set(other.type_, other.nchans_, other.data_); }

pxlPixel& pxlPixel::operator=(const pxlPixel& other) {
  if (this != &other) set(other.type_, other.nchans_, other.data_);
  return *this;
}

pxlPixel::~pxlPixel() { delete[] data_; }

void pxlPixel::set(pxlDataType type, int nchans, const void* values) {
  if (type != 0 && nchans > 0) {
    const int needed = pxlDataSize(type, nchans);
    // Capacity is not stored but derived from the current type and count. A pixel cut from 4
    // channels to 2 therefore reallocates when it goes to 3, though the old buffer was large
    // enough.
    if (!data_ || needed > pxlDataSize(type_, nchans_)) {
      unsigned char* fresh = new (std::nothrow) unsigned char[size_t(needed)];
      if (!fresh) return;  // out of memory: the pixel stays as it was
      delete[] data_;
      data_ = fresh;
    }
    type_ = type;
    nchans_ = nchans;
    // memmove: values may point into this pixel's own storage.
    if (values && needed > 0) std::memmove(data_, values, size_t(needed));
  } else {
    type_ = type;
    delete[] data_;
    data_ = nullptr;
    nchans_ = 0;
  }
}

double pxlPixel::getElem(int chan) const {
  if (nchans_ <= 0 || !data_) return 0.0;
  // With 3 channels, channel 7 reads channel 2 and channel -1 reads channel 0.
  chan = std::max(std::min(chan, nchans_ - 1), 0);
  double v = 0.0;
  if (!pxl_detail::loadAsDouble(type_, data_, chan, v)) return 0.0;
  return v;
}

void pxlPixel::setElem(double value, int chan) {
  if (chan < 0) return;
  if (chan >= nchans_) {
    if (chan == 0x7fffffff) return;  // chan + 1 would not fit a count
    const pxlDataType type = type_ == 0 ? pxlDataDouble : type_;
    const int needed = pxlDataSize(type, chan + 1);
    // The zero fill defines the skipped channels: setting channel 3 of a one-channel pixel leaves
    // channels 1 and 2 at zero.
    unsigned char* fresh = new (std::nothrow) unsigned char[size_t(needed)]();
    if (!fresh) return;
    if (data_) std::memcpy(fresh, data_, size_t(pxlDataSize(type_, nchans_)));
    delete[] data_;
    data_ = fresh;
    type_ = type;
    nchans_ = chan + 1;
  }
  pxl_detail::storeDouble(type_, data_, chan, value);
}

void pxlPixel::convert(const pxlPixel& source, pxlDataType type, int nchans, const int* chanList) {
  if (nchans == 0) nchans = source.nchans_;
  if (nchans < 0) nchans = 0;
  // Reading from a copy makes converting a pixel into itself safe.
  const pxlPixel* from = &source;
  pxlPixel copy;
  if (&source == this) {
    copy = source;
    from = &copy;
  }

  const int currentSize = data_ && type_ != 0 ? pxlDataSize(type_, nchans_) : 0;
  const int needed = pxlDataSize(type, nchans);
  if (currentSize < needed) {
    unsigned char* fresh = new (std::nothrow) unsigned char[size_t(needed)]();
    if (!fresh) return;
    delete[] data_;
    data_ = fresh;
  }
  // Type and count must be set before the loop, so that setElem finds each channel in range and
  // writes in place instead of growing the pixel.
  type_ = type;
  nchans_ = nchans;
  if (!data_) return;
  // getElem limits the channel, so a one-channel source widened to 3 without a list repeats its
  // value in all three.
  for (int i = 0; i < nchans; ++i) setElem(from->getElem(chanList ? chanList[i] : i), i);
}

int pxlPixel::operator==(const pxlPixel& other) const {
  if (type_ != other.type_ || nchans_ != other.nchans_) return 0;
  const int bytes = pxlDataSize(type_, nchans_);
  if (bytes == 0) return 1;
  if (!data_ || !other.data_) return data_ == other.data_;
  // Bytes are compared, not numbers, so 0.0 and -0.0 differ in a floating-point pixel.
  return std::memcmp(data_, other.data_, size_t(bytes)) == 0;
}
