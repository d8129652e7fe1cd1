#pragma once

#include <atomic>
#include <cstdint>

#include "ZpStreamReceiver.h"

class VbString;
class ZmTimeSource;
class ZpHeadContainer;
class ZpSceneAPI;
class ZpSceneManager;
class ZpView;

// One world shown in one host window. The host gets it from ZpApp::newScene and drives
// it only through these operations, all on its user-interface thread: it streams the
// world and the files the world asks for into it (the stream operations hand everything
// to the fetch list), sets and reads the camera, pauses and resumes time, shuts it down,
// then deletes its view. The scene owns its view and its scene manager.
class ZpScene : public ZpStreamReceiver {
public:
  ZpScene() = default;
  ZpScene(const ZpScene&) = delete;
  ZpScene& operator=(const ZpScene&) = delete;

  // The view, or null before one exists.
  virtual ZpView* getView() const;
  // Deletes the scene's own view (the argument is not used), then asks the application
  // to delete the scene. The host calls it last.
  virtual uint32_t deleteView(ZpView* unused);
  // Stops the world and the transaction thread; before the host destroys the windows.
  virtual void shutdown();
  // Starts the load of the world at url; the request, or null when it was not started.
  virtual ZpFetchRequest* loadWorld(VbString const& url);
  // Kind 0: VRML text holding one Viewpoint to jump to. Other kinds do nothing.
  virtual uint32_t setCamera(int32_t kind, VbString const& text);
  // Kind 0: the current camera as a Viewpoint in VRML text. Other kinds leave out alone.
  virtual uint32_t getCamera(int32_t kind, VbString& out);
  // The first stream opened on a scene is the world, whatever its URL; every later one is
  // matched to the request waiting for it.
  uint32_t openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused,
                      int32_t* mode) override;
  // The browser interface; null before newView.
  virtual ZpSceneAPI* getSceneAPI();
  // Tempo of the media clock: 0, 1 or the factor.
  virtual uint32_t pauseTime();
  virtual uint32_t resumeTime();
  virtual uint32_t setTempo(float factor);
  // Moves the media clock forward by that many milliseconds (with tempo 0: a clock the
  // host steps by hand).
  virtual uint32_t stepTime(uintptr_t milliseconds);
  // Deletes the scene manager (shutting it down when the host did not), then the view.
  ~ZpScene() override;
  // Keeps the container, makes the view and the scene manager.
  virtual void newView(ZpHeadContainer* container);
  virtual void createSceneManager();

  ZpHeadContainer* getContainer() const { return mContainer; }
  ZpSceneManager* getSceneManager() const { return mSceneManager; }
  bool isWorldStreamOpened() const { return mWorldStreamOpened; }

  // Gives the scene its view (owned), replacing and deleting any earlier one. The
  // pointer changes under the application's scene-list lock, so the log callback never
  // reaches a view that is being deleted.
  void attachView(ZpView* view);

  // Tests: where the media clocks of scenes made from now on read the time of day (null:
  // the system clock). The source must outlive those scenes.
  static void setTimeSourceForTesting(ZmTimeSource* source);

private:
  ZpHeadContainer* mContainer = nullptr;
  ZpSceneManager* mSceneManager = nullptr;
  bool mWorldStreamOpened = false;
  std::atomic<ZpView*> mView{nullptr};
};
