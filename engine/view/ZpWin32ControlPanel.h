#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ZpControlPanel.h"

// The dashboard until its own batch: it takes no room and makes no window, remembers the
// commands it was asked to process and hands console lines to a sink the host sets. Lines
// that come before the sink wait for it (a bounded number).
class ZpWin32ControlPanel : public ZpControlPanel {
public:
  struct Command {
    int32_t command;
    int32_t page;
    int32_t value;
    bool operator==(Command const&) const = default;
  };
  using Sink = std::function<void(ZpLevel, const char*)>;

  void postConsoleMessage(ZpLevel level, const char* text) override;
  int32_t processMessage(int32_t command, int32_t page, int32_t value) override;

  void setConsoleSink(Sink sink);
  std::vector<Command> commands() const;

  // Kept while the viewpoint menu is up: keys are the menu's then, not the scene's.
  void setPopupMenuOpen(bool open) { mPopupMenuOpen.store(open); }
  bool isPopupMenuOpen() const override { return mPopupMenuOpen.load(); }

private:
  mutable std::mutex mMutex;
  Sink mSink;
  std::vector<std::pair<ZpLevel, std::string>> mWaiting;
  std::vector<Command> mCommands;
  std::atomic<bool> mPopupMenuOpen{false};
};
