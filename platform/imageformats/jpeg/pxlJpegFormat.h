#pragma once

#include "pxlReadOnlyFormat.h"

// The JPEG format ("JPEG").
class pxlJpegFormat : public pxlReadOnlyFormat {
 public:
  pxlJpegFormat();
  ~pxlJpegFormat() override;
  pxlFile* newFileObj() override;
};
