/*
 * Lends the decoder frames whose texture memory is already locked and passes each finished one to
 * the node. A frame goes from getEmptyFrame through the decoder to putFrame, which commits it and
 * calls framePushed. The frame list serves only the texture operations, which take framesLock_
 * first and then each frame's own mutex.
 */
#include "ZpMovieVideoRenderer.h"

#include "ZpMovieFrameTarget.h"
#include "ZpMovieVideoFrame.h"

ZpMovieVideoRenderer::ZpMovieVideoRenderer(ZmManager* manager, ZpMovieFrameTarget* target)
    : ZmBaseVideoRenderer(manager), target_(target) {}

// The base deletes the frames it holds; frames lent to the node are given back first.
ZpMovieVideoRenderer::~ZpMovieVideoRenderer() = default;

void ZpMovieVideoRenderer::addFrame(ZpMovieVideoFrame* frame) {
  std::lock_guard<std::mutex> guard(framesLock_);
  frames_.push_back(frame);
}

ZmFrame* ZpMovieVideoRenderer::getEmptyFrame(const ZmTime& timeout) {
  auto* const frame = static_cast<ZpMovieVideoFrame*>(ZmBaseVideoRenderer::getEmptyFrame(timeout));
  if (frame == nullptr) return nullptr;
  // beginWrite requires the frame lock, which is released before the decoder starts writing.
  frame->lock();
  bool const ready = frame->beginWrite();
  frame->unlock();
  if (!ready) {
    // The decoder never writes into a frame that has no texture memory to show.
    ZmBaseVideoRenderer::putEmptyFrame(frame);
    return nullptr;
  }
  return frame;
}

ZmResult ZpMovieVideoRenderer::putFrame(ZmFrame* frame) {
  if (frame == nullptr) return ZM_OK;
  auto* const picture = static_cast<ZpMovieVideoFrame*>(frame);
  // A picture after the end notice, as when playback starts over, means the last one is still to
  // come.
  ended_.store(false, std::memory_order_release);
  // Committed first, so the texture is unlocked before the node receives it.
  picture->commit();
  if (target_ != nullptr) target_->framePushed(picture);
  if (getCurrentState() == STARTED) receivedWhileRunning_.store(true, std::memory_order_release);
  return ZM_OK;
}

void ZpMovieVideoRenderer::notifyEndOfMedia() {
  ended_.store(true, std::memory_order_release);
  ZmBaseVideoRenderer::notifyEndOfMedia();
}

void ZpMovieVideoRenderer::releaseTextures() {
  std::lock_guard<std::mutex> guard(framesLock_);
  for (ZpMovieVideoFrame* frame : frames_) frame->releaseTexture();
}

bool ZpMovieVideoRenderer::ensureTextures() {
  std::lock_guard<std::mutex> guard(framesLock_);
  bool all = true;
  // ensureTexture stands left of && so that one failure does not keep the remaining frames from
  // being tried.
  for (ZpMovieVideoFrame* frame : frames_) all = frame->ensureTexture() && all;
  return all;
}
