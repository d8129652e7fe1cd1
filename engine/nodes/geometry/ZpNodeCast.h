#pragma once

#include "ZpNode.h"

// The node as a T (a native node class) when its type is T's or derives from it; a
// PROTO instance answers for its first node. Null for null or a node of another kind.
template <class T>
T* zpNodeCast(ZpNode* node) {
  return node != nullptr ? static_cast<T*>(node->dynamicCast(T::getNodeTypeId())) : nullptr;
}
