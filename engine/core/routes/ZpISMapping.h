#pragma once

#include <cstdint>

class ZpNode;

// One IS statement of a PROTO body: field nodeField of bodyNode IS the interface
// field protoField.
struct ZpISMapping {
  ZpNode* bodyNode;
  uint16_t nodeField;
  uint16_t protoField;
};
