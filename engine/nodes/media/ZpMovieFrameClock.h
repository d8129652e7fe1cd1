#pragma once

#include <cstdint>
#include <vector>

#include "VbTime.h"

// Which picture of an animation a MovieTexture shows at a world time, for the content the
// node times itself (animated GIFs, and movies without pictures): frames are spread by
// their delays, played from startTime at |speed| times their pace, backwards for a
// negative speed, until stopTime or, without loop, the end of the animation.
class ZpMovieFrameClock {
public:
  // Steps closer than this are not taken: the picture cannot change in between.
  static constexpr double kMinStep = 0.0001;

  struct Timing {
    int32_t count = 0;
    // Seconds; 0 or less for an animation without a length.
    double duration = 0.0;
    // Start of each frame in seconds, only when the delays differ; equal delays spread the
    // frames evenly.
    std::vector<double> starts;
  };

  // From the frames' delays in hundredths of a second.
  static Timing fromDelays(std::vector<int32_t> const& delays);
  // The frame shown t seconds into a pass (0 <= t < duration) in the playing direction.
  static int32_t frameAt(Timing const& timing, double t, float speed);

  struct Fields {
    VbTime start;
    VbTime stop;
    bool loop = false;
    float speed = 1.0f;
  };

  struct Step {
    // A step was taken and the picture may differ: the texture is fetched again.
    bool changed = false;
    // Too soon (or time went back): the caller only asks for another frame to be drawn.
    bool redraw = false;
    // isActive to send: -1 none, else 0 or 1.
    int32_t activeChanged = -1;
  };

  // The frame a new animation starts on: the first, or the last for a negative speed.
  void reset(Timing timing, float speed);
  Step step(VbTime const& now, Fields const& fields);

  int32_t getIndex() const { return index_; }
  bool isActive() const { return active_; }
  Timing const& getTiming() const { return timing_; }

private:
  // The frame a pass ends on in the playing direction.
  int32_t lastFrame(float speed) const;

  Timing timing_;
  int32_t index_ = -1;
  bool active_ = false;
  bool shownOnce_ = false;
  bool stepped_ = false;
  VbTime lastStep_;
};
