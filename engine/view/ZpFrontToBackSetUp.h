#pragma once

class ZpRenderer;

// The bound FrontToBackGroup as the renderer uses it: its children are drawn in the
// background phase.
class ZpFrontToBackSetUp {
public:
  virtual ~ZpFrontToBackSetUp() = default;
  virtual void renderChildren(ZpRenderer* renderer) = 0;
};
