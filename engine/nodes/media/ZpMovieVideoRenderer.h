#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "ZmBaseVideoRenderer.h"

class ZpMovieFrameTarget;
class ZpMovieVideoFrame;

// The video renderer a MovieTexture connects its movie's "Video" output to: its frames
// are texture pictures (ZpMovieVideoFrame), and every finished picture goes straight to
// the node instead of waiting in a queue for its display time.
class ZpMovieVideoRenderer : public ZmBaseVideoRenderer {
public:
  ZpMovieVideoRenderer(ZmManager* manager, ZpMovieFrameTarget* target);
  ~ZpMovieVideoRenderer() override;

  // A free frame whose texture memory is locked for the decoder; a frame without a texture
  // goes back to the pool and null is answered.
  ZmFrame* getEmptyFrame(const ZmTime& timeout) override;
  // Commits the picture into its texture and hands the frame to the node. 1.
  ZmResult putFrame(ZmFrame* frame) override;
  // The producer delivered its last picture.
  void notifyEndOfMedia() override;

  // Every frame the allocator made, for the texture operations below.
  void addFrame(ZpMovieVideoFrame* frame);
  // The back-end dropped its objects: every frame keeps its picture in its own memory.
  void releaseTextures();
  // Every frame gets a texture again, with its picture; false when one cannot.
  bool ensureTextures();

  ZpMovieFrameTarget* getTarget() const { return target_; }
  // Whether a frame arrived while the renderer was started.
  bool receivedWhileRunning() const { return receivedWhileRunning_.load(std::memory_order_acquire); }
  // Whether the last picture came after every other: the producer said so and sent none since.
  bool lastFrameArrived() const { return ended_.load(std::memory_order_acquire); }

private:
  ZpMovieFrameTarget* target_;
  std::mutex framesLock_;
  std::vector<ZpMovieVideoFrame*> frames_;
  std::atomic<bool> receivedWhileRunning_{false};
  std::atomic<bool> ended_{false};
};
