#pragma once

#include "ZpField.h"
#include "duktape.h"

class ZpNodeAuditor;

// Field values between the engine and a script heap, in the plain form the script side
// converts to its objects: numbers, booleans, strings, arrays of components for vectors,
// colours and rotations, [width, height, components, pixels...] for images, node
// pointers (or null) for nodes, arrays of those for lists.
class ZjsFieldValues {
public:
  // Pushes the field's local value.
  static void push(duk_context* ctx, ZpField const* field);
  // Stores the plain value at idx into field (of its own type); node references are taken
  // with holder. The value was made by the script side for this type, so a bad shape
  // stores the type's default.
  static void store(duk_context* ctx, duk_idx_t idx, ZpField* field, ZpNodeAuditor* holder);
};
