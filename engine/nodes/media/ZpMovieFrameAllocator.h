#pragma once

#include <atomic>

#include "ZmFrameAllocator.h"

class ZmVideoFormat;
class ZpMovieVideoRenderer;

// Makes a movie's video frames, at most three, each over a texture of the renderer's
// node, in the format the renderer agreed with the decoder.
class ZpMovieFrameAllocator : public ZmFrameAllocator {
public:
  static constexpr long kMaxFrames = 3;

  explicit ZpMovieFrameAllocator(ZpMovieVideoRenderer* renderer) : renderer_(renderer) {}
  ~ZpMovieFrameAllocator() override;
  ZpMovieFrameAllocator(ZpMovieFrameAllocator const&) = delete;
  ZpMovieFrameAllocator& operator=(ZpMovieFrameAllocator const&) = delete;

  // While held, allocateFrame makes no frame (834, as before setFormat): frames carry
  // textures, which only the transaction thread makes, through makeFrame.
  void hold(bool held) { held_.store(held); }
  // 1153 when three exist, 834 before setFormat or while held, 515 when the frame cannot
  // be made.
  ZmResult allocateFrame(ZmFrame** out) override;
  // allocateFrame, held or not.
  ZmResult makeFrame(ZmFrame** out);
  // 833 for a format that is not video.
  ZmResult setFormat(ZmFormat* format) override;
  long getFrameCount() override { return made_; }

private:
  long made_ = 0;
  std::atomic<bool> held_{false};
  ZmVideoFormat* format_ = nullptr;
  ZpMovieVideoRenderer* renderer_;
};
