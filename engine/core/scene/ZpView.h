#pragma once

#include <cstdint>
#include <functional>

class ZmWindow;
class ZpBox3f;
class ZpControlPanel;
class ZpHeadContainer;
class ZpHostMessage;
class ZpNode;
class ZpPickRenderer;
class ZpRenderer;
class ZpScene;
class ZpWindowInfo;
struct ZpPanelPrefs;

// The view of one scene in one host window, as the host control and the scene see it. The
// first four operations are the control's (user-interface thread); the frame operations
// run on the scene's transaction thread. The defaults stand for a view without windows.
class ZpView {
public:
  static constexpr uint32_t kHandled = 0x21000001u;
  static constexpr uint32_t kNotHandled = 0xe1000004u;

  ZpView() = default;
  ZpView(const ZpView&) = delete;
  ZpView& operator=(const ZpView&) = delete;
  virtual ~ZpView() = default;

  // The window layer's view and its window classes; defined where that view lives, so the
  // scene and the application never name it.
  static ZpView* create(ZpScene* scene, ZpHeadContainer* container);
  static uint32_t registerWindowClasses();
  static uint32_t unregisterWindowClasses();

  virtual void destroyWindows() {}
  // Negative on failure.
  virtual int32_t createWindows(ZpWindowInfo* info);
  virtual void setSizeInset(int32_t width, int32_t height);
  // kHandled (or 0 for a focus change done), kNotHandled when the host handles it itself.
  virtual uint32_t handleHostMessage(ZpHostMessage* message);

  // The view's dashboard; null when it has none.
  virtual ZpControlPanel* getControlPanel() const = 0;
  // The scene's UserNavigator node; null while it has none.
  virtual ZpNode* getUserNavigator() const { return nullptr; }
  // Asks for the render window to be painted; its paint asks the scene for a frame.
  virtual void invalidate() {}
  virtual float getFrameRate() const { return 0.0f; }
  // Full screen on (1) or off (0); the resulting state.
  virtual int32_t setFullScreen(int32_t) { return 0; }
  virtual int32_t getFullScreen() const { return 0; }
  // The dashboard's height changed: the windows are laid out again (user-interface thread).
  virtual void notifySize() {}
  // The user confirmed the preferences sheet (user-interface thread): what the view holds
  // of them takes effect now.
  virtual void preferencesChanged(ZpPanelPrefs*) {}
  // Any thread: full screen switches over on the user-interface thread, as soon as that
  // thread is free (the switch waits for the transaction thread, so it cannot run there).
  virtual void toggleFullScreen() {}
  // The frame-rate overlay and its frame-time part.
  virtual void setRateDisplay(bool, bool) {}
  virtual bool isRateShown() const { return false; }
  virtual bool isFrameTimeShown() const { return false; }
  // Null while the view has no renderer.
  virtual ZpRenderer* getRenderer() const { return nullptr; }
  // Runs call on the thread that draws with the renderer and waits for its answer: what
  // the renderer keeps is changed there only. Without such a thread, here.
  virtual int onDrawingThread(std::function<int()> call) { return call(); }
  // The same renderer as pointer picks reach it; null while the view has none.
  virtual ZpPickRenderer* getPickRenderer() const { return nullptr; }
  // Transaction thread, at shutdown.
  virtual void destroyRenderer() {}
  // The media core's wrapper of the host window; null before the windows exist.
  virtual ZmWindow* getMediaWindow() const { return nullptr; }

  // Frame work on the view's renderer (transaction thread). Nothing is drawn while the
  // renderer has no back-end view.
  virtual bool canDraw() const { return false; }
  // Whether preRenderScene places the nodes and the viewer: a view that draws, or one that
  // only listens.
  virtual bool canPreRender() const { return canDraw(); }
  virtual void preRenderScene(ZpNode* root, uint32_t mask);
  virtual void updateClipPlanes(ZpBox3f& box, float nearLimit, float farLimit, float ratio);
  // The root and the bound Background, Fog and FrontToBackGroup (each may be null).
  virtual void renderScene(ZpNode* root, ZpNode* background, ZpNode* fog, ZpNode* frontToBack);
  // One whole frame, presented; run by the draw transaction.
  virtual void renderFrame() {}

protected:
  int32_t insetWidth_ = 0;
  int32_t insetHeight_ = 0;
};
