#include "ZpPlayerLog.h"

#include <cstring>
#include <string>

#include "ZpLogLine.h"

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

// A world's text reaches posted messages (URLs, names): a line break in it would split the
// line, and other control bytes would reach the terminal as its commands. Each is shown as
// an escape instead; a tab stays.
std::string shownOnOneLine(char const* text, size_t length) {
  static char const hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    auto const byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 15];
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace

void ZpPlayerLog::add(ZpLevel level, char const* text) { write(level, text, true, false); }

void ZpPlayerLog::addPosted(ZpLevel level, char const* text) { write(level, text, !echoed_, true); }

void ZpPlayerLog::write(ZpLevel level, char const* text, bool print, bool posted) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level == ZpLevel::Error || level == ZpLevel::Fatal) ++errors_;
  if (level == ZpLevel::Warning) ++warnings_;
  if (level == ZpLevel::Trace && !withTraces_) return;
  if (!out_ || !print) return;
  if (!text) text = "";
  // Messages may carry their own line ends; one line each on the console. The player's own
  // lines are its text as written (a failure to start names its cause on a second line).
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  std::string shown = posted ? shownOnOneLine(text, length) : std::string(text, length);
  // Escapes make a line longer than it was posted.
  if (posted) ZpLogLine::fit(shown, ZpLogLine::kMaxLine - std::strlen(prefix(level)));
  std::fprintf(out_, "%s%s\n", prefix(level), shown.c_str());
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
