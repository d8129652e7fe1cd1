/*
 * Backs a stdio stream with a string through fopencookie. Text may wait in the stream's buffer, so
 * text_ is complete only after close, when fclose flushes it.
 */
#include "ZjsBoundedText.h"

#include <algorithm>

ZjsBoundedText::~ZjsBoundedText() { close(); }

bool ZjsBoundedText::open() {
  cookie_io_functions_t const functions{nullptr, &ZjsBoundedText::write, nullptr, nullptr};
  file_ = fopencookie(this, "w", functions);
  return file_ != nullptr;
}

std::string const& ZjsBoundedText::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  return text_;
}

ssize_t ZjsBoundedText::write(void* cookie, char const* bytes, size_t size) {
  auto* const self = static_cast<ZjsBoundedText*>(cookie);
  // Cannot wrap, as text_ never outgrows limit_. With limit 10 and 8 bytes held, a write of 5
  // keeps 2 and returns 0.
  size_t const room = self->limit_ - self->text_.size();
  self->text_.append(bytes, std::min(size, room));
  // Nothing written is the stream's error.
  return size <= room ? static_cast<ssize_t>(size) : 0;
}
