#pragma once

#include "pxlTypes.h"

// How a caller's buffer is laid out. Does not own the channel list.
class pxlConfig {
 public:
  pxlDataType dataType;
  pxlOrder order;
  pxlOrientation orientation;
  int numChans;         // 0: the file's own channel count
  int chanOffset;       // file channel that buffer channel 0 receives without a list
  const int* chanList;  // null, or numChans file channels; negative leaves a channel alone

  pxlConfig() = default;
  // Argument order differs from the field order; plug-ins rely on both.
  pxlConfig(pxlDataType type, pxlOrder ord, int chans, const int* list, int offset, pxlOrientation orient)
      : dataType(type), order(ord), orientation(orient), numChans(chans), chanOffset(offset), chanList(list) {}
  ~pxlConfig() = default;
};
