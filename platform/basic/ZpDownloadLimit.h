#pragma once

#include <cstdint>

// The most bytes one download may hold, shared by the engine's fetch list and the URL
// layer. The environment variable HALVORN_DOWNLOAD_LIMIT sets it: digits and an optional
// K, M or G (binary multiples); anything else is warned about and the default is used.
class ZpDownloadLimit {
public:
  static constexpr uint64_t kDefault = uint64_t(1) << 30;
  static uint64_t fromEnvironment();
};
