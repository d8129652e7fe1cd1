#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZpLogEcho.h"

namespace mediatest {

// The tagged log lines ("[log 0x40000626]   Unknown error.") posted while it lives, read
// from the log's stderr echo; trace lines are left out.
class MediaLog {
public:
  MediaLog() : old_(ZpLogEcho::set(true)) { testing::internal::CaptureStderr(); }
  ~MediaLog() {
    if (capturing_) testing::internal::GetCapturedStderr();
    ZpLogEcho::set(old_);
  }
  MediaLog(MediaLog const&) = delete;
  MediaLog& operator=(MediaLog const&) = delete;

  std::vector<std::string> lines() { return taken(false); }
  // The same with the trace lines ("[trace] ...") kept.
  std::vector<std::string> linesWithTraces() { return taken(true); }

private:
  std::vector<std::string> taken(bool traces) {
    capturing_ = false;
    std::vector<std::string> out;
    std::istringstream in(testing::internal::GetCapturedStderr());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("[log ", 0) == 0 || line.rfind("[warning ", 0) == 0 || line.rfind("[error ", 0) == 0 ||
          (traces && line.rfind("[trace] ", 0) == 0))
        out.push_back(line);
    return out;
  }

  bool old_;
  bool capturing_ = true;
};

}  // namespace mediatest
