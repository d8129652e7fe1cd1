#pragma once

#include <span>
#include <vector>

#include "support/VrmlScan.h"

// The built-in node types as the player documents them: name, URN fragment and
// interface in field index order. Shared by every test that checks the built-in
// prototypes, so the list is written down once.
namespace resourcestest {

struct BuiltinType {
  const char* name;
  const char* fragment;   // of the URN: "create" + fragment is the factory
  const char* interface;  // "class type name; ..." in field index order
};

std::span<BuiltinType const> builtinTypes();

// The interface of type, one item per field in order (no line numbers).
std::vector<InterfaceItem> interfaceOf(BuiltinType const& type);

}  // namespace resourcestest
