/*
 * Registers OrderedGroup's create function by name during static initialisation.
 */
#include "ZpOrderedGroup.h"

#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerOrderedGroup{"createZpOrderedGroup", &ZpOrderedGroup::create};
}  // namespace
