/*
 * Builds the parser's error and warning lines and posts them to the log. The public calls both
 * pass through post, which formats the caller's text and puts the token, the line and the source
 * set by setSource around it.
 */
#include "ZpVrmlMessages.h"

#include <cstdarg>
#include <cstdio>

#include "ZpNodeOrigin.h"

namespace {

// A data: URL carries a whole file; the message shows its beginning only.
constexpr size_t sourceShown = 200;

// Measures first and then writes, which needs a copy of args because a va_list can be walked only
// once. "line %d" with 12 measures 7, so 8 bytes are made and the closing NUL is dropped. A failed
// or empty format gives "".
std::string format(char const* text, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int const length = std::vsnprintf(nullptr, 0, text, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), text, args);
  out.pop_back();
  return out;
}

}  // namespace

void ZpVrmlMessages::setSource(VbString const& source) {
  source_ = source;
  sourceIndex_ = ZpNodeOrigin::fileIndex(source);
}

std::string ZpVrmlMessages::at(int32_t line) const {
  std::string where = "at line " + std::to_string(line);
  if (source_.isEmpty()) return where;
  return where + " of " + quotedSource();
}

std::string ZpVrmlMessages::quotedSource() const {
  if (source_.isEmpty()) return {};
  std::string const& source = source_.str();
  // A source of 250 bytes shows its first 200 and three dots.
  return "'" + (source.size() > sourceShown ? source.substr(0, sourceShown) + "..." : source) + "'";
}

void ZpVrmlMessages::error(uint32_t code, char const* token, int32_t line, char const* text, ...) const {
  va_list args;
  va_start(args, text);
  post(ZpLevel::Error, code, token, line, text, args);
  va_end(args);
}

void ZpVrmlMessages::warning(uint32_t code, char const* token, int32_t line, char const* text, ...) const {
  va_list args;
  va_start(args, text);
  post(ZpLevel::Warning, code, token, line, text, args);
  va_end(args);
}

void ZpVrmlMessages::post(ZpLevel level, uint32_t code, char const* token, int32_t line, char const* text,
                          va_list args) const {
  // The finished message is passed on as a "%s" argument, so a percent sign in it is not read as a
  // format.
  std::string const message = format(text, args);
  char const* const kind = level == ZpLevel::Warning ? "Warning" : "Error";
  if (token != nullptr && token[0] != '\0')
    ZpLog::post(level, code, "%s parsing '%s' %s: %s", kind, token, at(line).c_str(), message.c_str());
  else
    ZpLog::post(level, code, "%s %s: %s", kind, at(line).c_str(), message.c_str());
}
