#pragma once

#include <cstdint>

// Checks that this machine can run the player: kind 0 at start-up, kind 1 at the
// first media start. Answers 1 when it can, 0 when it cannot (the reason is logged).
int32_t checkPlatform(int32_t kind);

// Makes checkPlatform(kind) answer result (0 or 1) without checking; -1 checks again.
// For tests of the callers' failure paths.
void setCheckPlatformResult(int32_t kind, int32_t result);
