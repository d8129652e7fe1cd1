#pragma once

#include "duktape.h"

// Duktape raises its errors by longjmp, past C++ destructors. Code that owns C++ objects
// (strings, lists, a base URL made current) does its Duktape work through run(), in a frame
// below them: an error raised there (a script's getter or conversion, a prelude helper
// refusing a value, no memory, the deadline) stops in the protected call, and the owner
// raises it again once its objects are gone. The body itself owns nothing that a raise
// would skip.
class ZjsProtectedCall {
public:
  // Runs body(ctx) over the caller's own frame (the same stack indices) and leaves one
  // value on the stack: body's result (undefined when it returns 0), or the error. True
  // when body ended normally.
  template <typename Body>
  static bool run(duk_context* ctx, Body const& body) {
    return duk_safe_call(ctx, &trampoline<Body>, const_cast<Body*>(&body), 0, 1) == DUK_EXEC_SUCCESS;
  }

private:
  template <typename Body>
  static duk_ret_t trampoline(duk_context* ctx, void* udata) {
    return (*static_cast<Body const*>(udata))(ctx);
  }
};
