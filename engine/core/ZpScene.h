#pragma once

#include <atomic>

class ZpHeadContainer;
class ZpView;

// One world in one host window, as far as the application object needs it now: made by
// ZpApp::newScene, given its container through newView, deleted by ZpApp::deleteScene.
// The scene work replaces this stand-in (view, scene manager, streams, camera, time).
class ZpScene {
public:
  ZpScene() = default;
  ZpScene(const ZpScene&) = delete;
  ZpScene& operator=(const ZpScene&) = delete;
  // Deletes the view.
  virtual ~ZpScene();

  // The view, or null before one exists.
  virtual ZpView* getView() const;
  // Keeps the container. (The full scene makes its view and scene manager here.)
  virtual void newView(ZpHeadContainer* container);

  ZpHeadContainer* getContainer() const { return mContainer; }

  // Gives the scene its view (owned), replacing and deleting any earlier one. The
  // pointer changes under the application's scene-list lock, so the log callback never
  // reaches a view that is being deleted.
  void attachView(ZpView* view);

private:
  ZpHeadContainer* mContainer = nullptr;
  std::atomic<ZpView*> mView{nullptr};
};
