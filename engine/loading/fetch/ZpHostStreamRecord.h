#pragma once

#include <cstdint>
#include <string>

#include "VbString.h"

class ZpFetchRequest;

// The host's record of one download. The host fills in the URL and the request it was
// given with fetchUrl; the scene's openStream begins that request, or for a record without
// one stores the request its URL matched (or null). closeStream can so end the request of a
// download that delivered nothing. A host that fails a download may say why in failure
// ("no such file"), which the request keeps for whoever reports it.
struct ZpHostStreamRecord {
  VbString url;
  uint32_t hostWord1 = 0;
  uint32_t hostWord2 = 0;
  ZpFetchRequest* request = nullptr;
  std::string failure{};
};
