#pragma once

#include <string>

#include <gtest/gtest.h>

#include "ZpLogEcho.h"

// The log lines posted while it lives, read from the log's stderr echo.
class EchoedLog {
public:
  EchoedLog() : old_(ZpLogEcho::set(true)) { testing::internal::CaptureStderr(); }
  ~EchoedLog() {
    if (capturing_) testing::internal::GetCapturedStderr();
    ZpLogEcho::set(old_);
  }
  EchoedLog(EchoedLog const&) = delete;
  EchoedLog& operator=(EchoedLog const&) = delete;

  std::string text() {
    capturing_ = false;
    return testing::internal::GetCapturedStderr();
  }

private:
  bool old_;
  bool capturing_ = true;
};
