#pragma once

#include "pxlReadOnlyFormat.h"

// The BMP format ("BMP").
class pxlBmpFormat : public pxlReadOnlyFormat {
 public:
  pxlBmpFormat();
  ~pxlBmpFormat() override;
  pxlFile* newFileObj() override;
};
