#pragma once

#include "pxlListItem.h"

// One file-name suffix of a format database entry (owned text).
class pxlSuffixItem : public pxlListItem {
 public:
  explicit pxlSuffixItem(const char* suffix);
  virtual ~pxlSuffixItem();

  const char* getSuffix() const { return suffix_; }

 private:
  char* suffix_;
};
