#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ZpHeadContainer.h"
#include "ZpHostDownloads.h"
#include "ZpHostLoop.h"

// The host container of headless runs (tests, and the player until the control exists):
// a user-interface loop on the thread that made it, threads from the toolkit's thread
// manager, downloads streamed into a scene on that loop, and plain answers for the window
// slots, since there is no window.
class ZpHeadlessContainer : public ZpHeadContainer {
public:
  ZpHeadlessContainer() = default;
  ~ZpHeadlessContainer() override = default;

  ZpHostLoop& getLoop() { return loop_; }
  // Local files, file: URLs and the in-memory documents of tests; set the scene's stream receiver
  // there before anything is fetched.
  ZpHostDownloads& getDownloads() { return downloads_; }

  // Settings the host reports through getParameter.
  void setVisibleUI(bool visible) { visibleUI_.store(visible ? 1u : 0u); }
  // 0x00RRGGBB, or -1 for none.
  void setBackgroundColor(int32_t color) { backgroundColor_.store(color); }
  // Test hook: createThread answers null while set.
  void setCreateThreadFails(bool fails) { createThreadFails_.store(fails); }

  // The last text set through setStatusText, once the loop has run. Loop thread only.
  std::string const& getStatusText() const { return statusText_; }
  int32_t getRepaintCount() const { return repaints_.load(); }

  ZptThread* createThread(ZptThreadProc procedure, void* argument, int priority, int flags, int stack) override;
  uint32_t getParameter(int32_t kind, void* out) override;
  uint32_t requestRepaint() override;
  uint32_t setStatusText(VbString const& text) override;
  uint32_t setCapture(uint32_t capture) override;
  uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) override;
  ZpLanguage* createJavaLanguage(VbString const* url, ZpSceneManager* manager, ZpScript* scriptNode) override;
  void fireObserver(uintptr_t tag, void* eventOut, void* observer, uintptr_t userData, uint32_t isJava) override;
  void notifyObserver(uintptr_t tag, void* observer, uintptr_t userData) override;

  bool hasCapture() const { return capture_.load(); }

private:
  ZpHostLoop loop_;
  ZpHostDownloads downloads_{loop_};
  std::atomic<uint32_t> visibleUI_{1};
  std::atomic<int32_t> backgroundColor_{-1};
  std::atomic<bool> createThreadFails_{false};
  std::atomic<bool> capture_{false};
  std::atomic<int32_t> repaints_{0};
  std::string statusText_;
};
