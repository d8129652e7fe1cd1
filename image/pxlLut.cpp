/*
 * Maps domain values to table entries, stored channel after channel, through index = trunc(value *
 * scale_ + offset_). init computes that mapping and allocates entries when no buffer is given.
 * data_ is the table in use and owned_ is the storage to free, null when the entries belong to
 * someone else. init overwrites both without freeing, so callers must release or save the old
 * storage first.
 */
#include "pxlLut.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "detail/pxlElementIO.h"
#include "pxlDataModel.h"

namespace {

// The largest int; it bounds a length derived from the domain so that it can be converted to int.
constexpr double kIntLimit = 2147483647.0;

unsigned char* allocate(int64_t bytes, bool zero) {
  if (bytes < 0) return nullptr;
  return zero ? new (std::nothrow) unsigned char[size_t(bytes)]() : new (std::nothrow) unsigned char[size_t(bytes)];
}

}  // namespace

pxlLut::pxlLut()
    : reserved_(0), data_(nullptr), owned_(nullptr), type_(pxlDataType(0)), nchans_(0), elemSize_(0), length_(0),
      domainMin_(0.0), domainMax_(0.0), scale_(1.0), offset_(0.5) {
  // The domain 0 .. 0 gives a length of 1, not 0, so this call can allocate. That is why the
  // constructors that delegate here call freeOwned before their own init.
  init(nullptr, 0, pxlDataType(0), 0.0, 0.0, 0);
}

pxlLut::pxlLut(int nchans, pxlDataType type, double minimum, double maximum, int length) : pxlLut() {
  freeOwned();
  init(nullptr, nchans, type, minimum, maximum, length);
}

pxlLut::pxlLut(void* data, int nchans, pxlDataType type, double minimum, double maximum, int length) : pxlLut() {
  freeOwned();
  init(data, nchans, type, minimum, maximum, length);
}

// Shares the other table's entries instead of copying them: owned_ stays null, so the original
// storage must outlive this object. If the other has no data, init allocates fresh entries.
pxlLut::pxlLut(const pxlLut& other) : pxlLut() {
  freeOwned();
  init(other.data_, other.nchans_, other.type_, other.domainMin_, other.domainMax_, other.length_);
  scale_ = other.scale_;
  offset_ = other.offset_;
}

pxlLut::~pxlLut() { freeOwned(); }

void pxlLut::freeOwned() {
  if (owned_) {
    // A data_ that points elsewhere is left alone.
    if (data_ == owned_) data_ = nullptr;
    delete[] static_cast<unsigned char*>(owned_);
    owned_ = nullptr;
  }
}

// Unlike the copy constructor, assignment gives this table storage of its own.
pxlLut& pxlLut::operator=(const pxlLut& other) {
  if (this == &other) return *this;
  // The other table may share our entries (a copy-constructed one), so the old
  // storage goes only after the copy has been made.
  void* old = owned_;
  owned_ = nullptr;
  init(nullptr, other.nchans_, other.type_, other.domainMin_, other.domainMax_, other.length_);
  scale_ = other.scale_;
  offset_ = other.offset_;
  // init skips the domain when both bounds are equal, so it is copied explicitly, as are scale_
  // and offset_.
  domainMin_ = other.domainMin_;
  domainMax_ = other.domainMax_;
  // Either side may lack entries: the other table may have none, or the allocation in init may
  // have failed.
  if (other.data_ && data_) {
    const int64_t bytes = pxlDataSize64(type_, int64_t(length_) * nchans_);
    std::memcpy(data_, other.data_, size_t(bytes));
  }
  delete[] static_cast<unsigned char*>(old);
  return *this;
}

void pxlLut::init(void* data, int nchans, pxlDataType type, double minimum, double maximum, int length) {
  type_ = type;
  nchans_ = nchans < 0 ? 0 : nchans;
  elemSize_ = pxlDataSize(type, 1);
  // Without a length, the table gets one entry per integer of the domain: 0 .. 255 gives 256
  // entries.
  if (length < 1) {
    minimum = std::fmin(std::fmax(minimum, -kIntLimit), kIntLimit);
    maximum = std::fmin(std::fmax(maximum, -kIntLimit), kIntLimit);
    const double n = std::floor(maximum) - std::floor(minimum) + 1.0;
    if (!(n >= 0.0 && n <= kIntLimit)) {  // also catches NaN bounds
      length = 0;
      minimum = maximum = 0.0;
    } else {
      length = int(n);
    }
  }
  length_ = length;
  // Equal bounds would divide by zero, so the previous mapping is kept. For a domain 0 .. 1 with
  // 256 entries, scale_ is 255 and offset_ 0.5; the value 0.5 then gives 128.0, entry 128. The 0.5
  // turns truncation into rounding to the nearest entry.
  if (minimum != maximum) {
    domainMin_ = minimum;
    domainMax_ = maximum;
    scale_ = length_ == 1 ? 1.0 : (length_ - 1) / (maximum - minimum);
    offset_ = 0.5 - minimum * scale_;
  }
  owned_ = nullptr;
  data_ = data;
  // A failed allocation leaves data_ null while length_ keeps its value, so code that touches
  // entries has to test data_.
  if (!data && length_ != 0) {
    owned_ = allocate(pxlDataSize64(type_, int64_t(length_) * nchans_), false);
    data_ = owned_;
  }
}

// Changes only the mapping; the entries and their number stay as they are.
pxlStatus pxlLut::setDomain(double minimum, double maximum) {
  if (minimum == maximum) return pxlBadParams;
  domainMin_ = minimum;
  domainMax_ = maximum;
  scale_ = length_ == 1 ? 1.0 : (length_ - 1) / (maximum - minimum);
  offset_ = 0.5 - minimum * scale_;
  return pxlSuccess;
}

// Not clamped, so that setVal can refuse values outside the table, where getVal takes the nearest
// end entry.
int64_t pxlLut::indexOf(double domainValue) const {
  return pxl_detail::truncToInt64(domainValue * scale_ + offset_);
}

double pxlLut::getVal(double domainValue, int chan) const {
  if (chan < 0 || chan >= nchans_ || !data_ || length_ < 1) return 0.0;
  // Clamped as a double first: a huge domain value must read the last entry, not
  // wrap through the integer conversion.
  const double t = domainValue * scale_ + offset_;
  int64_t index = t >= double(length_) ? length_ - 1 : pxl_detail::truncToInt64(t);
  if (index > length_ - 1) index = length_ - 1;
  if (index < 0) index = 0;
  double v = 0.0;
  if (!pxl_detail::loadAsDouble(type_, data_, int64_t(length_) * chan + index, v)) return 0.0;
  return v;
}

pxlStatus pxlLut::setVal(double value, double domainValue, int chan) {
  const int64_t index = indexOf(domainValue);
  if (index < 0 || index >= length_ || chan < 0 || chan >= nchans_) return pxlBadParams;
  if (type_ == 0) {
    // A typeless table had no room for its entries; it becomes a table of doubles
    // with storage of its own. A caller's buffer of unknown size is not written.
    if (data_ && !owned_) return pxlBadParams;
    // Allocated before the old storage is freed, so a failure leaves the table unchanged; zeroed
    // because only one entry is about to be set.
    unsigned char* fresh = allocate(pxlDataSize64(pxlDataDouble, int64_t(length_) * nchans_), true);
    if (!fresh) return pxlSystemStatus(ENOMEM, pxlNoMemory);
    freeOwned();
    owned_ = data_ = fresh;
    type_ = pxlDataDouble;
    elemSize_ = pxlDataSize(type_, 1);
  }
  if (!data_) return pxlSystemStatus(ENOMEM, pxlNoMemory);
  // For integer types 2.5 is stored as 3 and -2.5 as -3. In a bit table any non-zero value becomes
  // 1, so 0.3 is not rounded away.
  double stored = value;
  if (type_ == pxlDataBit)
    stored = value != 0.0 ? 1.0 : 0.0;
  else if (type_ != pxlDataFloat && type_ != pxlDataDouble)
    stored = value <= 0.0 ? value - 0.5 : value + 0.5;  // half away from zero, then truncated
  pxl_detail::storeDouble(type_, data_, int64_t(length_) * chan + index, stored);
  return pxlSuccess;
}

void pxlLut::getRange(double& minimum, double& maximum) const {
  minimum = pxlDataMax(type_);
  maximum = pxlDataMin(type_);
  for (int c = 0; c < nchans_; ++c) {
    for (int i = 0; i < length_; ++i) {
      const double v = getVal(i, c);
      if (v < minimum) minimum = v;
      if (v > maximum) maximum = v;
    }
  }
}

void* pxlLut::getChan(int chan) const {
  if (chan < 0 || chan > nchans_ || !data_) return nullptr;
  // Integer arithmetic: the result may lie past the packed bits of a bit table.
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(data_) +
                                 uintptr_t(int64_t(length_) * elemSize_ * chan));
}

// Gives the address where domain value 0 would lie, which may be outside the table. For 32 .. 255
// with 224 entries offset_ is -31.5, its floor -32, and the result is 32 elements before the data;
// with a scale of 1, adding pixel value 32 reaches the first entry. Truncating instead would give
// -31.
void* pxlLut::getOrigin(int chan) const {
  if (chan < 0 || chan > nchans_ || !data_) return nullptr;
  const int64_t entry = int64_t(length_) * chan + pxl_detail::truncToInt64(std::floor(offset_));
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(data_) + uintptr_t(entry * elemSize_));
}

// The caller keeps ownership of data. Type, channels and length do not change, so the buffer must
// fit them.
void pxlLut::setData(void* data) {
  freeOwned();
  data_ = data;
}

// Values are compared as doubles and the types are not compared, so tables of different element
// types can count as equal.
int pxlLut::isDiff(const pxlLut& other) const {
  if (nchans_ != other.nchans_ || length_ != other.length_) return 1;
  for (int c = 0; c < nchans_; ++c)
    for (int i = 0; i < length_; ++i)
      if (getVal(i, c) != other.getVal(i, c)) return 1;
  return 0;
}
