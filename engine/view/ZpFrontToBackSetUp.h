#pragma once

class ZpBox3f;
class ZpRenderer;

// The bound FrontToBackGroup as the renderer uses it: its children are drawn in the
// background phase.
class ZpFrontToBackSetUp {
public:
  virtual ~ZpFrontToBackSetUp() = default;
  virtual void renderChildren(ZpRenderer* renderer) = 0;
  virtual const ZpBox3f& getBBox() = 0;
};
