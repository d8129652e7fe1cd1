#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace geomtest {

// The log lines posted while it lives, as "0x80000631 text" (the code, then the text),
// read from the log's stderr echo. Not for threaded tests: it sets an environment
// variable.
class WarningCapture {
public:
  WarningCapture();
  ~WarningCapture();
  WarningCapture(WarningCapture const&) = delete;
  WarningCapture& operator=(WarningCapture const&) = delete;
  // Ends the capture on first use.
  std::vector<std::string> const& lines();

private:
  std::string previous_;
  bool hadPrevious_ = false;
  bool capturing_ = true;
  std::vector<std::string> lines_;
};

}  // namespace geomtest
