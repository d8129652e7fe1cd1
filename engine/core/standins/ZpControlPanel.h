#pragma once

#include "ZpLog.h"

// A view's dashboard, as far as the application's console forwarding needs it. The
// dashboard work replaces this with the full panel.
class ZpControlPanel {
public:
  ZpControlPanel() = default;
  ZpControlPanel(const ZpControlPanel&) = delete;
  ZpControlPanel& operator=(const ZpControlPanel&) = delete;
  virtual ~ZpControlPanel() = default;

  // One log line, on the thread that logged.
  virtual void postConsoleMessage(ZpLevel level, const char* text) = 0;
};
