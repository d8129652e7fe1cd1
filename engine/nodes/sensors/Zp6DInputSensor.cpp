/*
 * Registers the create function of Zp6DInputSensor under its factory name.
 */
#include "Zp6DInputSensor.h"

#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const register6DInputSensor{"createZp6DInputSensor", &Zp6DInputSensor::create};

}  // namespace
