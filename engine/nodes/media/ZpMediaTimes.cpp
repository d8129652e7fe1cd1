/*
 * Holds the start and stop in effect beside the pending ones and chooses between them. The
 * aboutToChange calls record the old value and the pending setters the new one; decide then picks
 * an outcome for each, moves accepted values into start_ and stop_, and clears both pending times
 * for the next cascade.
 */
#include "ZpMediaTimes.h"

void ZpMediaTimes::aboutToChangeStart(VbTime const& field) {
  start_ = field;
  pendingStart_ = unset();
}

void ZpMediaTimes::aboutToChangeStop(VbTime const& field) {
  stop_ = field;
  pendingStop_ = unset();
}

void ZpMediaTimes::setApplied(VbTime const& start, VbTime const& stop) {
  start_ = start;
  stop_ = stop;
}

ZpMediaTimes::Decision ZpMediaTimes::decide(bool startChanged, bool stopChanged, bool active, VbTime const& now) {
  Decision d;
  d.bothChanged = startChanged && stopChanged;
  if (d.bothChanged) {
    if (!active) {
      d.start = d.stop = Outcome::Accepted;
    } else if (pendingStop_ <= now && pendingStop_ > start_ && pendingStart_ >= now) {
      d.start = d.stop = Outcome::Accepted;
      // Playing since 10 with now at 50, a stop of 40 and a start of 60 get here: the old run is
      // over and the new one lies ahead.
      d.restart = true;
    } else {
      d.start = Outcome::Refused;
      d.startIgnored = true;
      // The new start is refused, so the stop is measured against the start still in effect: with
      // start_ 10, a stop of 70 is taken and one of 5 refused.
      if (pendingStop_ > start_) {
        d.stop = Outcome::Accepted;
      } else {
        d.stop = Outcome::Refused;
        d.stopIgnored = true;
      }
    }
  } else if (startChanged) {
    // A stop_ at or before start_ does not count as having ended the run.
    if (!active || (now >= stop_ && stop_ > start_)) {
      d.start = Outcome::Accepted;
      // A playing clip that has stopped by now starts again from scratch.
      d.restart = active;
    } else {
      d.start = Outcome::Refused;
      d.startIgnored = true;
    }
  } else if (stopChanged) {
    if (!active || pendingStop_ > start_) {
      d.stop = Outcome::Accepted;
    } else {
      d.stop = Outcome::Refused;
      d.stopIgnored = true;
    }
  }
  if (d.start == Outcome::Accepted && pendingStart_ != unset()) start_ = pendingStart_;
  if (d.stop == Outcome::Accepted && pendingStop_ != unset()) stop_ = pendingStop_;
  pendingStart_ = unset();
  pendingStop_ = unset();
  return d;
}

bool ZpMediaTimes::startsBeforeReady(VbTime const& now, VbTime const& start) {
  double const since = now.getValue() - start.getValue();
  return since >= 0.0 && since < kNotReadyWindow;
}
