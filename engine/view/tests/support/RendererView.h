#pragma once

#include "ZpView.h"

class ZpRenderer;

namespace viewtest {

// A scene's view without windows that answers the test's renderer.
class RendererView : public ZpView {
public:
  explicit RendererView(ZpRenderer* renderer) : renderer_(renderer) {}
  ZpControlPanel* getControlPanel() const override { return nullptr; }
  ZpRenderer* getRenderer() const override { return renderer_; }

private:
  ZpRenderer* renderer_;
};

}  // namespace viewtest
