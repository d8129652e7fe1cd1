/*
 * Turns field output into strings, and VRML text into tokens that can be fed back into a field, so
 * a test can check both directions. valueText goes through writeToString, and what tokenize
 * returns is what feed takes. LogCapture gathers log lines through a callback, and TestNode keeps
 * one count shared by its instances.
 */
#include "FieldTestSupport.h"

#include <cstdlib>

#include "VbString.h"
#include "ZpField.h"

namespace fieldtest {

std::string writeToString(std::function<void(FILE*)> const& writer) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&buffer, &size);
  writer(file);
  // Closing flushes the stream and settles buffer and size, so it has to come before they are
  // read. The buffer is then ours to free.
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

std::string valueText(ZpField const& field, int indent, int step) {
  return writeToString([&](FILE* file) { field.writeValue(file, indent, step); });
}

std::vector<std::string> tokenize(std::string const& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char const c = text[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == ',' || c == '[' || c == ']') {
      ++i;
    } else if (c == '"') {
      std::string token;
      // A backslash is dropped and the character after it taken as it is, so a\"b inside quotes
      // gives a"b. A string without a closing quote runs to the end of the text.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        token += text[i];
      }
      ++i;
      tokens.push_back(token);
    } else {
      size_t const start = i;
      while (i < text.size() && std::string(" \n\t,[]\"").find(text[i]) == std::string::npos) ++i;
      tokens.push_back(text.substr(start, i - start));
    }
  }
  return tokens;
}

void feed(ZpField& field, std::vector<std::string> const& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) field.setLocalValue(VbString(tokens[i]), static_cast<int>(i));
}

LogCapture::LogCapture() : log_("fieldtest", &LogCapture::receive, this) { ZpLog::theLog.store(&log_); }

LogCapture::~LogCapture() = default;

void LogCapture::receive(void* self, ZpLevel, char const* text) {
  static_cast<LogCapture*>(self)->lines_.emplace_back(text);
}

bool LogCapture::contains(std::string const& piece) const {
  for (auto const& line : lines_)
    if (line.find(piece) != std::string::npos) return true;
  return false;
}

int TestNode::liveCount = 0;

TestNode::TestNode(std::string name) : name_(std::move(name)) { ++liveCount; }

TestNode::~TestNode() { --liveCount; }

void TestNode::write(FILE* file, int, int) const { std::fprintf(file, "%s { }", name_.c_str()); }

}  // namespace fieldtest
