#pragma once

#include "pxlReadOnlyFormat.h"

// The PNG format ("PNG": the player gives palette transparency to this name).
class pxlPngFormat : public pxlReadOnlyFormat {
 public:
  pxlPngFormat();
  ~pxlPngFormat() override;
  pxlFile* newFileObj() override;
};
