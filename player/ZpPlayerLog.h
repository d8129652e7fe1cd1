#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "ZpLog.h"

// The console log of the player command: every line the player logs is written to a
// stream as it comes (traces only when asked for), and errors (fatal included) and
// warnings are counted for the summary line. Lines come from any thread.
class ZpPlayerLog {
public:
  // echoed: the process log already writes every line posted to it to out
  // (HALVORN_LOG_STDERR), so posted lines are only counted here.
  explicit ZpPlayerLog(std::FILE* out, bool withTraces = false, bool echoed = false)
      : out_(out), withTraces_(withTraces), echoed_(echoed) {}
  ZpPlayerLog(ZpPlayerLog const&) = delete;
  ZpPlayerLog& operator=(ZpPlayerLog const&) = delete;

  // A line of the player's own.
  void add(ZpLevel level, char const* text);
  // A line posted to the process log (ZpLog).
  void addPosted(ZpLevel level, char const* text);

  int32_t getErrorCount() const;
  int32_t getWarningCount() const;
  // "errors: N, warnings: M"
  std::string summary() const;
  // Writes the summary as the last line.
  void finish();

private:
  // posted: the text came through the process log, where a world's text lands.
  void write(ZpLevel level, char const* text, bool print, bool posted);

  std::FILE* out_;
  bool withTraces_;
  bool echoed_;
  mutable std::mutex mutex_;
  int32_t errors_ = 0;
  int32_t warnings_ = 0;
};
