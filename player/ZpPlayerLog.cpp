#include "ZpPlayerLog.h"

#include <cstring>

namespace {

char const* prefix(ZpLevel level) {
  switch (level) {
    case ZpLevel::Warning:
      return "warning: ";
    case ZpLevel::Error:
      return "error: ";
    case ZpLevel::Fatal:
      return "fatal: ";
    case ZpLevel::Trace:
      return "trace: ";
    case ZpLevel::Log:
      break;
  }
  return "";
}

}  // namespace

void ZpPlayerLog::add(ZpLevel level, char const* text) { write(level, text, true); }

void ZpPlayerLog::addPosted(ZpLevel level, char const* text) { write(level, text, !echoed_); }

void ZpPlayerLog::write(ZpLevel level, char const* text, bool print) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level == ZpLevel::Error || level == ZpLevel::Fatal) ++errors_;
  if (level == ZpLevel::Warning) ++warnings_;
  if (level == ZpLevel::Trace && !withTraces_) return;
  if (!out_ || !print) return;
  if (!text) text = "";
  // Messages may carry their own line ends; one line each on the console.
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  std::fprintf(out_, "%s%.*s\n", prefix(level), static_cast<int>(length), text);
}

int32_t ZpPlayerLog::getErrorCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

int32_t ZpPlayerLog::getWarningCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return warnings_;
}

std::string ZpPlayerLog::summary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return "errors: " + std::to_string(errors_) + ", warnings: " + std::to_string(warnings_);
}

void ZpPlayerLog::finish() {
  std::string const line = summary();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!out_) return;
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}
