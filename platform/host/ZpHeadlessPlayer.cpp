/*
 * Logs an error naming the requested world and returns 1.
 */
#include "ZpHeadlessPlayer.h"

int ZpHeadlessPlayer::run(ZpPlayerOptions const& options) {
  log_.add(ZpLevel::Error, ("Unable to load '" + options.getWorld() + "': world loading is not available yet").c_str());
  return 1;
}
