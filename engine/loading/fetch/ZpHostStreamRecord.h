#pragma once

#include <cstdint>

#include "VbString.h"

class ZpFetchRequest;

// The host's record of one download. The host fills in the URL and the request it was
// given with fetchUrl; the scene's openStream replaces the request with the one it matched
// (or null), so closeStream can still end the request of a download that delivered nothing.
struct ZpHostStreamRecord {
  VbString url;
  uint32_t hostWord1 = 0;
  uint32_t hostWord2 = 0;
  ZpFetchRequest* request = nullptr;
};
