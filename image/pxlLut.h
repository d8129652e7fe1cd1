#pragma once

#include "pxlStatus.h"
#include "pxlTypes.h"

// A table of values, one column per channel, indexed by a continuous domain value:
// [minimum, maximum] is spread evenly over the entries and a lookup picks the
// nearest entry (halfway picks the upper one); no interpolation. Entries are stored
// channel after channel. A table that uses a caller's data never frees it.
class pxlLut {
 public:
  pxlLut();
  pxlLut(int nchans, pxlDataType type, double minimum, double maximum, int length);
  pxlLut(void* data, int nchans, pxlDataType type, double minimum, double maximum, int length);
  // Shares the other table's entries (not copied, not owned).
  pxlLut(const pxlLut& other);
  virtual ~pxlLut();

  // Takes its own copy of the other table's entries.
  pxlLut& operator=(const pxlLut& other);

  int getNumChans() const { return nchans_; }
  int getLength() const { return length_; }
  void* getData() const { return data_; }
  pxlDataType getDataType() const { return type_; }
  void getDomain(double& minimum, double& maximum) const {
    minimum = domainMin_;
    maximum = domainMax_;
  }
  double getDomainMin() const { return domainMin_; }
  double getDomainMax() const { return domainMax_; }
  double getDomainStep() const { return 1.0 / scale_; }

  // Bad parameters (3) when the bounds are equal; the table is then unchanged.
  pxlStatus setDomain(double minimum, double maximum);

  // Out-of-range domain values read the first or last entry; a bad channel or a
  // table without entries yields 0.0.
  double getVal(double domainValue, int chan) const;
  // Integers are rounded half away from zero and keep their low bits. Bad
  // parameters (3) for an index or channel outside the table.
  pxlStatus setVal(double value, double domainValue, int chan);

  // Smallest and largest getVal(i, c) over every channel and i = 0 .. length - 1.
  void getRange(double& minimum, double& maximum) const;

  // Column start for 0 <= chan <= channel count (the count gives the end); null
  // otherwise. For the bit type these count one byte per entry.
  void* getChan(int chan) const;
  // Address of the entry that domain value 0 selects; may lie outside the table.
  void* getOrigin(int chan) const;

  // Frees owned entries and uses the given ones; length, type and domain stay.
  void setData(void* data);

  // 1 when channel counts, lengths or any getVal(i, c) differ.
  int isDiff(const pxlLut& other) const;

 protected:
  void init(void* data, int nchans, pxlDataType type, double minimum, double maximum, int length);
  void freeOwned();

  int reserved_;
  void* data_;
  void* owned_;
  pxlDataType type_;
  int nchans_;
  int elemSize_;
  int length_;
  double domainMin_;
  double domainMax_;
  double scale_;
  double offset_;

 private:
  int64_t indexOf(double domainValue) const;
};
