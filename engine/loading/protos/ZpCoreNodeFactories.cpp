// Node factories of the scene model itself that built-in URNs name.
#include "ZpNodeFactoryRegistration.h"
#include "ZpProtoNode.h"

namespace {

// A fetched PROTO definition becomes its EXTERNPROTO's implementation through this
// factory (the "ZpProtoNode" fragment).
ZpNodeFactoryRegistration const registerProtoNode{"createZpProtoNode", &createZpProtoNode};

}  // namespace
