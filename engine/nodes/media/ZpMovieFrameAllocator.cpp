/*
 * Hands out a limited number of frames built from the stored format. setFormat has to succeed
 * before makeFrame can make one; allocateFrame is the same path behind the held_ flag. The object
 * keeps one reference on its format until that is replaced or the destructor runs.
 */
#include "ZpMovieFrameAllocator.h"

#include <new>

#include "ZmVideoFormat.h"
#include "ZpMovieVideoFrame.h"
#include "ZpMovieVideoRenderer.h"

ZpMovieFrameAllocator::~ZpMovieFrameAllocator() {
  if (format_ != nullptr) format_->unref();
}

ZmResult ZpMovieFrameAllocator::setFormat(ZmFormat* format) {
  if (format == nullptr || format->getFormatType() != ZM_VIDEO_FORMAT) return ZM_WRONG_FORMAT_TYPE;
  // The new reference is taken before the old one is dropped, so setting the same format again
  // cannot release it in between.
  format->ref();
  if (format_ != nullptr) format_->unref();
  format_ = static_cast<ZmVideoFormat*>(format);
  return ZM_OK;
}

ZmResult ZpMovieFrameAllocator::allocateFrame(ZmFrame** out) {
  if (held_.load()) {
    if (out != nullptr) *out = nullptr;
    return ZM_NO_FORMAT;
  }
  return makeFrame(out);
}

ZmResult ZpMovieFrameAllocator::makeFrame(ZmFrame** out) {
  if (out != nullptr) *out = nullptr;
  if (made_ >= kMaxFrames) return ZM_BUSY;
  if (format_ == nullptr) return ZM_NO_FORMAT;
  if (out == nullptr) return ZM_FAIL;
  auto* const frame = new (std::nothrow)
      ZpMovieVideoFrame(format_->getWidth(), format_->getHeight(), format_->getPixelFormat(), renderer_);
  if (frame == nullptr) return ZM_OUT_OF_MEMORY;
  if (renderer_ != nullptr) renderer_->addFrame(frame);
  // Nothing lowers this count, so the limit covers the allocator's whole life.
  ++made_;
  *out = frame;
  return ZM_OK;
}
