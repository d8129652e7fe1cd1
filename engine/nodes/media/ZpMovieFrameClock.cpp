/*
 * Works out which picture of an animation to show at a given time. fromDelays turns frame delays
 * into a Timing, reset adopts it and picks the opening frame, and step then weighs the time
 * against the start, stop, loop and speed it is given, moves index_ and reports changes of picture
 * and activity.
 */
#include "ZpMovieFrameClock.h"

#include <algorithm>
#include <cmath>

ZpMovieFrameClock::Timing ZpMovieFrameClock::fromDelays(std::vector<int32_t> const& delays) {
  Timing timing;
  timing.count = static_cast<int32_t>(delays.size());
  if (delays.empty()) return timing;
  bool const uniform = std::all_of(delays.begin(), delays.end(), [&](int32_t d) { return d == delays[0]; });
  // Equal delays need no start table, and the empty table is what sends frameAt to its division:
  // four delays of 10 give 0.4 seconds.
  if (uniform) {
    timing.duration = timing.count * delays[0] * 0.01;
    return timing;
  }
  double t = 0.0;
  for (int32_t const delay : delays) {
    timing.starts.push_back(t);
    t += delay * 0.01;
  }
  timing.duration = t;
  return timing;
}

int32_t ZpMovieFrameClock::frameAt(Timing const& timing, double t, float speed) {
  int32_t const count = timing.count;
  if (count <= 0 || timing.duration <= 0.0) return 0;
  if (!timing.starts.empty()) {
    // Backwards, the pass reaches t seconds before the end: the same table read from there.
    double const at = speed >= 0.0f ? t : timing.duration - t;
    // Delays of 10, 20 and 30 start at 0, 0.1 and 0.3: t 0.2 is frame 1 forwards, while backwards
    // it is read at 0.4, frame 2.
    for (int32_t n = 0; n + 1 < count; ++n)
      if (at <= timing.starts[size_t(n) + 1]) return n;
    return count - 1;
  }
  // Rounding can carry a t just short of the duration up to count, hence the cap. Four frames over
  // 0.4 seconds at t 0.25 give frame 2, or 1 backwards.
  int32_t const i = std::min(count - 1, static_cast<int32_t>(std::floor(count / timing.duration * t)));
  return speed >= 0.0f ? i : count - i - 1;
}

void ZpMovieFrameClock::reset(Timing timing, float speed) {
  timing_ = std::move(timing);
  index_ = timing_.count <= 0 ? -1 : (speed >= 0.0f ? 0 : timing_.count - 1);
  shownOnce_ = false;
  stepped_ = false;
}

int32_t ZpMovieFrameClock::lastFrame(float speed) const {
  bool const forwards = speed >= 0.0f;
  // An animation that has not been shown yet settles on its opening frame instead of its closing
  // one.
  if (shownOnce_) return forwards ? timing_.count - 1 : 0;
  return forwards ? 0 : timing_.count - 1;
}

ZpMovieFrameClock::Step ZpMovieFrameClock::step(VbTime const& now, Fields const& f) {
  Step result;
  // Without frames there is no picture to step through.
  if (timing_.count <= 0) return result;
  if (stepped_ && now.getValue() - lastStep_.getValue() < kMinStep) {
    result.redraw = true;
    return result;
  }
  stepped_ = true;
  lastStep_ = now;

  double const duration = timing_.duration;
  double const speed = std::fabs(static_cast<double>(f.speed));
  bool changed;
  bool pastEnd = false;
  // A stop counts only when it lies after the start.
  if (f.start < f.stop && now > f.stop) {
    changed = false;
  } else if (f.loop) {
    changed = f.speed != 0.0f;
  } else if (f.speed != 0.0f && now.getValue() <= f.start.getValue() + duration / speed) {
    changed = true;
  } else {
    // Past the end: the pass settles on its last picture. Indexing by the elapsed time
    // would wrap round to the first frame and keep the animation going.
    pastEnd = true;
    int32_t const last = lastFrame(f.speed);
    // Moving to the last picture is still a change; the step that finds it already there reports
    // the end of activity.
    changed = index_ != last;
    if (changed) index_ = last;
  }

  if (!changed) {
    if (active_) {
      active_ = false;
      result.activeChanged = 0;
    }
    return result;
  }
  result.changed = true;
  if (pastEnd) return result;
  shownOnce_ = true;
  if (now >= f.start) {
    // fmod by zero gives no number, so an animation without length shows frame 0.
    if (duration <= 0.0) {
      index_ = 0;
      return result;
    }
    // At speed 2 over 0.4 seconds, 0.3 seconds after the start is 0.6 into the animation, which
    // wraps to 0.2.
    double const t = std::fmod(speed * (now.getValue() - f.start.getValue()), duration);
    if (!active_) {
      active_ = true;
      result.activeChanged = 1;
    }
    index_ = frameAt(timing_, t, f.speed);
  }
  return result;
}
