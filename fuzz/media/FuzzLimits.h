#pragma once

#include <cstddef>

// The WAVE reader's limits while fuzzing. Frames are small, so that one input takes many
// reads and every partial read at the end of the samples is reached; a few seeks per input
// come from its last bytes.
constexpr long kFuzzFrameCapacities[] = {1, 3, 64};
constexpr size_t kFuzzSeeks = 3;
