#pragma once

#include "duktape.h"

// VrmlMatrix arithmetic on the engine's matrix: the prelude keeps a matrix as an array of
// sixteen numbers in row-vector order and hands it here for every operation.
class ZjsMatrixNatives {
public:
  // Adds the matrix functions to the natives object at obj.
  static void add(duk_context* ctx, duk_idx_t obj);
};
