#pragma once

class ZmWindow;
class ZpControlPanel;
class ZpPickRenderer;
class ZpRenderer;

// The view of one scene in one host window, as far as the application and the scene
// manager need it now. The view work replaces the defaults with real windows, a renderer
// and a dashboard.
class ZpView {
public:
  ZpView() = default;
  ZpView(const ZpView&) = delete;
  ZpView& operator=(const ZpView&) = delete;
  virtual ~ZpView() = default;

  // The view's dashboard; null when it has none.
  virtual ZpControlPanel* getControlPanel() const = 0;
  // Asks for the render window to be painted; its paint asks the scene for a frame.
  virtual void invalidate() {}
  virtual float getFrameRate() const { return 0.0f; }
  // Null while the view has no renderer.
  virtual ZpRenderer* getRenderer() const { return nullptr; }
  // The same renderer as pointer picks reach it; null while the view has none.
  virtual ZpPickRenderer* getPickRenderer() const { return nullptr; }
  // Transaction thread, at shutdown.
  virtual void destroyRenderer() {}
  // The media core's wrapper of the host window; null before the windows exist.
  virtual ZmWindow* getMediaWindow() const { return nullptr; }
};
