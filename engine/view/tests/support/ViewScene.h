#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempConfigFolder.h"
#include "ThreadOnlyContainer.h"
#include "ZmManualTimeSource.h"
#include "ZsWin32Types.h"
#include "support/InputRecorder.h"

class ZpHeadApp;
class ZpScene;
class ZpSceneManager;
class ZpVProto;
class ZpWin32View;

namespace viewtest {

// A host that answers the background colour (parameter 3) and records repaint requests.
class HostContainer : public ThreadOnlyContainer {
public:
  uint32_t getParameter(int32_t kind, void* out) override;
  // Pages opened in the browser (no requester) are recorded as "url -> target"; downloads fail.
  uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) override;
  std::vector<std::string> opened() const;
  std::atomic<int32_t> background{-1};
  // Kind 2: whether the dashboard is wanted (off unless a test shows it).
  std::atomic<int32_t> dashboard{0};

private:
  mutable std::mutex mOpenedMutex;
  std::vector<std::string> mOpened;
};

// A frame read back: the render window's client pixels (0x00RRGGBB, rows top down).
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Whether the frame matches the stored picture engine/view/tests/golden/<name>.png.
::testing::AssertionResult matchesGolden(const Frame& frame, const std::string& name);

// A running application and one scene whose view has its windows in a headless top-level
// host window of the given size; the window layer's clock and world time are manual.
// Everything runs on the calling thread, which serves as the user-interface thread.
class ViewScene {
public:
  struct Options {
    int width = 160;
    int height = 120;
    int32_t background = 0x336699;  // -1: the host has none
    // Whether the host wants the dashboard (its VisibleUI setting).
    bool dashboard = false;
    int32_t insetWidth = 0;
    int32_t insetHeight = 0;
    // Made before the windows, e.g. to choose the renderer preference.
    std::function<void()> beforeWindows;
    // Another scene of the application a ViewScene already started, which that ViewScene
    // ends; this one must go first.
    bool joinRunningApplication = false;
  };

  ViewScene();
  explicit ViewScene(const Options& options);
  ~ViewScene();
  ViewScene(const ViewScene&) = delete;
  ViewScene& operator=(const ViewScene&) = delete;

  // The result of createWindows.
  int32_t windowsResult() const { return mWindowsResult; }
  ZpWin32View* view() const { return mView; }
  ZpScene* scene() const { return mScene; }
  ZpSceneManager* manager() const { return mManager; }
  HWND host() const { return mHost; }
  HWND renderWindow() const;
  HostContainer& container() { return mContainer; }
  ZmManualTimeSource& worldClock() { return mWorldClock; }
  // The preferences folder; a scene that joined another's application has none of its own.
  const TempConfigFolder& config() const { return *mConfig; }

  // Dispatches this thread's messages, then lets the transaction thread finish everything
  // queued (frames included).
  void settle();
  // Runs work on the transaction thread and waits for it.
  void onWorker(std::function<void()> work);
  // Invalidates the render window and settles: one frame when the render area is not empty.
  void drawFrame();
  // The render window's pixels now.
  Frame read() const;
  // Advances the window layer's clock and world time together.
  void advance(uint64_t ms);

private:
  ScopedEnv mDisplay{"HALVORN_DISPLAY", "headless"};
  std::optional<TempConfigFolder> mConfig;
  ZmManualTimeSource mWorldClock{1000.0};
  HostContainer mContainer;
  ZpHeadApp* mApp = nullptr;
  ZpScene* mScene = nullptr;
  ZpSceneManager* mManager = nullptr;
  ZpWin32View* mView = nullptr;
  HWND mHost = nullptr;
  int32_t mWindowsResult = -1;
  bool mJoined = false;
};

// What the scene input manager's own sensors send, in order: their eventOuts are routed
// into a recorder of the log's own, which writes each as the navigator's eventIn it feeds
// ("mousePosition 10 20", "mouseButtons 1 0 0", "keyboardKey 65", "keyPressed TRUE",
// "keyboardModifiers 0 0 1", "mouseExtent 120 80").
class InputLog {
public:
  explicit InputLog(ZpSceneManager* manager);
  ~InputLog();
  InputLog(const InputLog&) = delete;
  InputLog& operator=(const InputLog&) = delete;
  std::vector<std::string> events() const;
  void clear();
  // Whether every event arrived on the scene's transaction thread.
  bool allOnWorker() const;

private:
  ZpSceneManager* mManager;
  ZpVProto* mProto = nullptr;
  InputRecorder* mRecorder = nullptr;
};

}  // namespace viewtest
