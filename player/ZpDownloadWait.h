#pragma once

#include <functional>

class ZpHostLoop;
class ZpSceneManager;

// Snapshots and console runs let world time run only once the world's downloads have
// ended: those it started while loading (inlines, textures, background images, prototype
// files, scripts) and those they start in turn. What is outstanding is what the fetch list
// still waits for on behalf of the scene's host, so every kind of download counts.
class ZpDownloadWait {
public:
  static constexpr double kDefaultSeconds = 60.0;
  // Longer is taken for a mistake rather than a wish.
  static constexpr double kMostSeconds = 86400.0;

  // HALVORN_LOAD_WAIT in seconds, else the default; a value that is not a number of seconds
  // from 0 to kMostSeconds is warned about and the default used.
  static double limitFromEnvironment();

  // Runs the loop (windows unpainted) until none of the scene's downloads is outstanding
  // and the transaction thread has nothing left that could start one, or seconds have
  // passed; then one warning names the URLs still waited for. False when time ran out.
  // abandoned, asked after every turn of the loop, tells that the scene is going (a link
  // replaced its world): the wait ends at once, without touching the scene again.
  static bool wait(ZpSceneManager& manager, ZpHostLoop& loop, double seconds,
                   std::function<bool()> const& abandoned = nullptr);
};
