#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class ZpHostLoop;
class ZpSceneManager;

// Snapshots and console runs let world time run only once the world's downloads have
// ended: those it started while loading (inlines, textures, background images, prototype
// files, scripts) and those they start in turn. What is outstanding is what the fetch list
// still waits for on behalf of the scene's host, so every kind of download counts but the
// links the world follows, which the caller waits for as it steps the world.
class ZpDownloadWait {
public:
  static constexpr double kDefaultSeconds = 60.0;
  // Longer is taken for a mistake rather than a wish.
  static constexpr double kMostSeconds = 86400.0;

  // HALVORN_LOAD_WAIT in seconds, else the default; a value that is not a number of seconds
  // from 0 to kMostSeconds is warned about and the default used.
  static double limitFromEnvironment();

  // Runs the loop (windows unpainted) until none of the scene's downloads is outstanding
  // and the transaction thread has nothing left that could start one, or the deadline has
  // passed; then one warning names the URLs still waited for. False when time ran out.
  // seconds: the wait the deadline comes from, as the warning names it. abandoned, asked
  // after every turn of the loop, tells that the scene is going (a link replaced its world):
  // the wait ends at once, without touching the scene again.
  static bool wait(ZpSceneManager& manager, ZpHostLoop& loop, double seconds,
                   std::chrono::steady_clock::time_point deadline, std::function<bool()> const& abandoned = nullptr);
  // The one warning that the world goes on without urls after seconds.
  static void warnLate(double seconds, std::vector<std::string> const& urls);
  // Why a download given up for the wait failed, as a link's warning tells it.
  static std::string lateReason(double seconds);
  // Why a link was given up when the world's links had spent the wait before it began.
  static std::string linksLateReason(double seconds);
};
