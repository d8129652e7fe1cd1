#pragma once

class ZpRenderer;

// An Appearance node as the renderer uses it: it loads its material and texture into the
// renderer's view.
class ZpAppearanceSetUp {
public:
  virtual ~ZpAppearanceSetUp() = default;
  virtual void apply(ZpRenderer* renderer) = 0;
};
