#pragma once

#include "VbTime.h"

// The VRML start and stop rules that AudioClip and MovieTexture share: which of a
// cascade's new startTime and stopTime a clip takes, given whether it plays. While it
// plays, a clip ignores a new start unless it has stopped by now, and a stop that is not
// after its start; a start and a stop that come together restart it when the stop has
// passed and the start is still to come. Comparisons are exact.
class ZpMediaTimes {
public:
  // Marks a time not given yet.
  static VbTime unset() { return VbTime(-1234569.0); }
  // How far back a start sent before the clip is ready still earns a hint.
  static constexpr double kNotReadyWindow = 7200.0;

  enum class Outcome { Unchanged, Accepted, Refused };

  struct Decision {
    Outcome start = Outcome::Unchanged;
    Outcome stop = Outcome::Unchanged;
    // Stop the player first, then start it again at the accepted times.
    bool restart = false;
    // A start sent to a playing clip was ignored.
    bool startIgnored = false;
    // A stop not after the start was ignored; bothChanged tells which message says so.
    bool stopIgnored = false;
    bool bothChanged = false;
  };

  ZpMediaTimes() = default;

  // A startTime or stopTime is about to change: what the field holds is the time in
  // effect, and nothing is pending yet.
  void aboutToChangeStart(VbTime const& field);
  void aboutToChangeStop(VbTime const& field);
  void setPendingStart(VbTime const& time) { pendingStart_ = time; }
  void setPendingStop(VbTime const& time) { pendingStop_ = time; }
  // The values read at initialisation.
  void setApplied(VbTime const& start, VbTime const& stop);

  // Decides the changes of one cascade and takes the accepted ones as the times in effect.
  Decision decide(bool startChanged, bool stopChanged, bool active, VbTime const& now);

  // Whether a start accepted while the clip is not ready deserves the hint that it may
  // still be downloading: it lies at most the window in the past.
  static bool startsBeforeReady(VbTime const& now, VbTime const& start);

  VbTime const& getStart() const { return start_; }
  VbTime const& getStop() const { return stop_; }

private:
  VbTime start_ = unset();
  VbTime pendingStart_ = unset();
  VbTime stop_ = unset();
  VbTime pendingStop_ = unset();
};
