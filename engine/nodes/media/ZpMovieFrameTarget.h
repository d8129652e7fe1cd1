#pragma once

#include <cstdint>

class KelTexture;
class ZpMovieVideoFrame;

// What a movie's video frames need of the node that shows them: textures from the scene's
// render back-end, and word of every finished picture.
class ZpMovieFrameTarget {
public:
  // The texture size the back-end prefers for a picture; false without a back-end.
  virtual bool chooseTextureSize(uint32_t width, uint32_t height, uint32_t& textureWidth,
                                 uint32_t& textureHeight) = 0;
  // A new texture object (the caller owns its reference); null when none can be made.
  virtual KelTexture* makeTexture() = 0;
  // A frame's picture is in its texture. Media core's thread.
  virtual void framePushed(ZpMovieVideoFrame* frame) = 0;

protected:
  ~ZpMovieFrameTarget() = default;
};
