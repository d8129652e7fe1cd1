#pragma once

#include <cstdint>

class VbDict;

// Fills the built-in prototype dictionary (interned type name -> ZpVProto*, one
// reference per entry) by parsing the "PROTOS_FILE" resource, and makes "Script" a
// keyword of the running application's keyword dictionary. 0x20000000, or 0xe0000000
// after a fatal report (then start-up fails). Called once by the application, while
// it is being made.
uint32_t loadDefaultProtos(VbDict* protoDict);
