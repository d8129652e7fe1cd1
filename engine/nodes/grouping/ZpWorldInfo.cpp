/*
 * Registers WorldInfo's create function by name during static initialisation.
 */
#include "ZpWorldInfo.h"

#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerWorldInfo{"createZpWorldInfo", &ZpWorldInfo::create};

}  // namespace
