#pragma once

#include <cstdint>

// The decoders' size limit while fuzzing: far below the player's, so that inputs
// declaring large images are refused quickly instead of filling memory, while
// every size check still runs.
constexpr int64_t kFuzzMaxBytes = int64_t(16) << 20;
