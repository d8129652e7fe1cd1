#pragma once

#include "ZpRenderTarget.h"

// The render window a renderer draws into, with its colour depth (-1 until known).
class ZpWin32RenderTarget : public ZpRenderTarget {
public:
  ZpWin32RenderTarget(const Rect& rect, void* window, int32_t depth) : mWindow(window), mDepth(depth) { setRect(rect); }
  void* getWindow() const override { return mWindow; }
  int32_t getDepth() const override { return mDepth; }

private:
  void* mWindow;
  int32_t mDepth = -1;
};
