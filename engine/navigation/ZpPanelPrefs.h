#pragma once

#include <cstdint>

class ZpPlayerPrefs;

// The per-world navigation settings the preference sheet and the navigator exchange.
struct ZpPanelPrefs {
  int32_t collision = 1;
  int32_t headlight = 1;
  // -1 much slower, -2 slower, -3 as is, -4 faster, -5 much faster, 0 custom.
  int32_t speedChoice = -3;
  float customSpeed = 0.0f;
  int32_t collisionAllowed = 1;
  int32_t speedAllowed = 1;
  int32_t headlightAllowed = 0;
  ZpPlayerPrefs* playerPrefs = nullptr;
};
