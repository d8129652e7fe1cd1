#pragma once

class ZpRenderer;

// The bound Fog as the renderer uses it each frame: it sets or clears the renderer's fog.
class ZpFogSetUp {
public:
  virtual ~ZpFogSetUp() = default;
  virtual void set(ZpRenderer* renderer) = 0;
};
