#pragma once

#include "duktape.h"

#ifdef __cplusplus
extern "C" {
#endif

// Looks into a heap's running state without touching its value stack or allocating, so
// both are safe from inside the heap's allocator and its hooks.

// The line the innermost running function compiled from file stands at; 0 when no
// running function came from file.
int zjsCurrentLine(duk_context* ctx, char const* file);

// The running code checks the time at its next instruction instead of after up to a
// quarter million more.
void zjsInterruptSoon(duk_context* ctx);

#ifdef __cplusplus
}
#endif
