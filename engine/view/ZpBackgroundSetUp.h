#pragma once

class KelBackground;
class ZpRenderer;

// The bound Background as the renderer uses it each frame.
class ZpBackgroundSetUp {
public:
  virtual ~ZpBackgroundSetUp() = default;
  // The back-end background to install for this frame, or null.
  virtual KelBackground* prepareKelBackground(ZpRenderer* renderer) = 0;
};
