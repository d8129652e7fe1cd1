/*
 * Captures what the log echoes to stderr and turns it into a list of coded lines. The constructor
 * switches the echo on and starts the capture, lines() ends it and parses the text once, and the
 * destructor puts the environment variable back.
 */
#include "WarningCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace geomtest {

WarningCapture::WarningCapture() {
  if (char const* value = std::getenv("HALVORN_LOG_STDERR")) {
    hadPrevious_ = true;
    previous_ = value;
  }
  setenv("HALVORN_LOG_STDERR", "1", 1);
  testing::internal::CaptureStderr();
}

WarningCapture::~WarningCapture() {
  if (capturing_) testing::internal::GetCapturedStderr();
  if (hadPrevious_)
    setenv("HALVORN_LOG_STDERR", previous_.c_str(), 1);
  else
    unsetenv("HALVORN_LOG_STDERR");
}

std::vector<std::string> const& WarningCapture::lines() {
  if (!capturing_) return lines_;
  capturing_ = false;
  std::istringstream text(testing::internal::GetCapturedStderr());
  std::string line;
  while (std::getline(text, line)) {
    // "[warning 0x80000631] text"
    char level[16] = {};
    unsigned code = 0;
    int consumed = 0;
    // sscanf can return 2 before it has matched the closing bracket; consumed is still 0 then, so
    // such a line is left out.
    if (std::sscanf(line.c_str(), "[%15s 0x%x] %n", level, &code, &consumed) >= 2 && consumed > 0) {
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "0x%08X ", code);
      lines_.push_back(prefix + line.substr(static_cast<size_t>(consumed)));
    }
  }
  return lines_;
}

}  // namespace geomtest
