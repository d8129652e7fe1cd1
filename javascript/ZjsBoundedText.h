#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Text written through a stdio stream into memory, up to a number of bytes: a write past
// them fails (ferror), so that writers that check their stream stop.
class ZjsBoundedText {
public:
  explicit ZjsBoundedText(size_t limit) : limit_(limit) {}
  ~ZjsBoundedText();
  ZjsBoundedText(ZjsBoundedText const&) = delete;
  ZjsBoundedText& operator=(ZjsBoundedText const&) = delete;

  // False when no stream could be made.
  bool open();
  FILE* file() const { return file_; }
  // Ends the stream and answers what was written (at most the limit).
  std::string const& close();

private:
  static ssize_t write(void* cookie, char const* bytes, size_t size);

  size_t limit_;
  std::string text_;
  FILE* file_ = nullptr;
};
