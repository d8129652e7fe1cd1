#pragma once

#include "KelErrorCallback.h"

// Turns the back-end view's messages into log lines by severity (1 log, 2 warning,
// 3 error, 4 fatal); other severities are ignored.
class ZpRendererErrorCallback : public KelErrorCallback {
public:
  ZpRendererErrorCallback() = default;
  virtual ~ZpRendererErrorCallback() = default;
  void report(int code, int severity, KelView* view, const char* text) override;
};
