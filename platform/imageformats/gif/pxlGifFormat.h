#pragma once

#include "pxlReadOnlyFormat.h"

// The GIF format ("GIF": the player gives the transparent index to this name).
class pxlGifFormat : public pxlReadOnlyFormat {
 public:
  pxlGifFormat();
  ~pxlGifFormat() override;
  pxlFile* newFileObj() override;
};
