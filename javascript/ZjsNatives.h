#pragma once

#include "duktape.h"

// The engine side of a script heap: the functions the prelude's objects call (eventOut
// marks, node access, the Browser methods), handed to the prelude as one object.
class ZjsNatives {
public:
  // Pushes the object holding every native.
  static void push(duk_context* ctx);
};
