#pragma once

#include "ZptMatrix.h"

// A TextureTransform node as the renderer uses it: the 4x4 matrix of its 2D transform.
class ZpTextureTransformSource {
public:
  virtual ~ZpTextureTransformSource() = default;
  virtual const ZptMatrix& getTextureMatrix() = 0;
};
