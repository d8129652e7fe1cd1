/*
 * Lets a script do matrix arithmetic with the engine's matrix, rotation and vector types. Each
 * native reads its arguments from plain arrays on the Duktape stack, computes on local engine
 * values and pushes fresh arrays, so no matrix outlives a call and the script's own arrays are not
 * written to. Missing arguments become defaults before the arithmetic starts.
 */
#include "ZjsMatrixNatives.h"

#include <cmath>

#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

namespace {

// count numbers from the array at idx; missing or undefined gives fallback.
void numbers(duk_context* ctx, duk_idx_t idx, float* out, int count, float const* fallback) {
  // An element that is not a number keeps its fallback too: [2, "x"] read as three numbers over
  // (1, 1, 1) gives (2, 1, 1).
  bool const given = duk_is_array(ctx, idx);
  for (int i = 0; i < count; ++i) {
    out[i] = fallback[i];
    if (!given) continue;
    duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
    if (duk_is_number(ctx, -1)) out[i] = static_cast<float>(duk_get_number(ctx, -1));
    duk_pop(ctx);
  }
}

ZptMatrix matrixArg(duk_context* ctx, duk_idx_t idx) {
  float m[16];
  // The default matrix is a temporary that lives until this statement ends, long enough for the
  // copy.
  numbers(ctx, idx, m, 16, ZptMatrix().getValue());
  return ZptMatrix(m);
}

ZptVec3f vecArg(duk_context* ctx, duk_idx_t idx, ZptVec3f const& fallback) {
  float v[3];
  numbers(ctx, idx, v, 3, fallback.getValue());
  return ZptVec3f(v);
}

ZptRotation rotationArg(duk_context* ctx, duk_idx_t idx) {
  float r[4];
  numbers(ctx, idx, r, 4, ZptRotation().getValue());
  return ZptRotation(r);
}

void pushNumbers(duk_context* ctx, float const* values, int count) {
  // The index returned counts from the bottom of the frame, so it still names the array while
  // values are pushed above it.
  duk_idx_t const array = duk_push_array(ctx);
  for (int i = 0; i < count; ++i) {
    duk_push_number(ctx, values[i]);
    duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
  }
}

void pushMatrix(duk_context* ctx, ZptMatrix const& m) { pushNumbers(ctx, m.getValue(), 16); }

// (translation, rotation, scale, scaleOrientation, centre), each optional.
duk_ret_t setTransform(duk_context* ctx) {
  ZptMatrix m;
  // Scale falls back to ones, since zeros would flatten everything. Each reader leaves the stack
  // as it found it, so the order in which these arguments are evaluated does not matter.
  m.setTransform(vecArg(ctx, 0, ZptVec3f()), rotationArg(ctx, 1), vecArg(ctx, 2, ZptVec3f(1, 1, 1)),
                 rotationArg(ctx, 3), vecArg(ctx, 4, ZptVec3f()));
  pushMatrix(ctx, m);
  return 1;
}

// [translation, rotation, scale] of a matrix made without a scale orientation.
duk_ret_t getTransform(duk_context* ctx) {
  ZptMatrix const m = matrixArg(ctx, 0);
  duk_idx_t const parts = duk_push_array(ctx);
  // In row-vector order the translation is the fourth row, elements 12 to 14.
  float const translation[3] = {m[12], m[13], m[14]};
  pushNumbers(ctx, translation, 3);
  duk_put_prop_index(ctx, parts, 0);
  pushNumbers(ctx, ZptRotation().setValue(m).getValue(), 4);
  duk_put_prop_index(ctx, parts, 1);
  float scale[3];
  // Each axis's scale is the length of its row: (0, 2, 0) gives 2.
  for (int r = 0; r < 3; ++r)
    scale[r] = std::sqrt(m.at(r, 0) * m.at(r, 0) + m.at(r, 1) * m.at(r, 1) + m.at(r, 2) * m.at(r, 2));
  pushNumbers(ctx, scale, 3);
  duk_put_prop_index(ctx, parts, 2);
  return 1;
}

duk_ret_t inverse(duk_context* ctx) {
  ZptMatrix out;
  // The error unwinds to the script, so no result is pushed.
  if (!matrixArg(ctx, 0).inverse(out)) return duk_range_error(ctx, "VrmlMatrix is singular");
  pushMatrix(ctx, out);
  return 1;
}

duk_ret_t transpose(duk_context* ctx) {
  pushMatrix(ctx, matrixArg(ctx, 0).transpose());
  return 1;
}

// a * b: a applied first.
duk_ret_t multiply(duk_context* ctx) {
  // A missing second matrix reads as the identity, which gives the first one back.
  pushMatrix(ctx, matrixArg(ctx, 0) * matrixArg(ctx, 1));
  return 1;
}

// A point through the matrix as a row vector (v * M), or as a column vector (M * v) when
// the third argument is true.
duk_ret_t multVec(duk_context* ctx) {
  ZptMatrix m = matrixArg(ctx, 0);
  // v * transpose(M) has the same numbers as M * v, so one multiplication serves both forms.
  if (duk_to_boolean(ctx, 2)) m = m.transpose();
  ZptVec3f const v = m.multVecMatrix(vecArg(ctx, 1, ZptVec3f()));
  pushNumbers(ctx, v.getValue(), 3);
  return 1;
}

}  // namespace

void ZjsMatrixNatives::add(duk_context* ctx, duk_idx_t obj) {
  // The fixed argument counts make Duktape fill missing arguments with undefined, which the
  // readers turn into defaults. The null entry ends the list.
  static constexpr duk_function_list_entry natives[] = {
      {"matrixSet", &setTransform, 5},
      {"matrixGet", &getTransform, 1},
      {"matrixInverse", &inverse, 1},
      {"matrixTranspose", &transpose, 1},
      {"matrixMultiply", &multiply, 2},
      {"matrixVec", &multVec, 3},
      {nullptr, nullptr, 0},
  };
  duk_put_function_list(ctx, obj, natives);
}
