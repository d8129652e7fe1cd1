/*
 * Registers the create function of Zp2DInputSensor under its factory name.
 */
#include "Zp2DInputSensor.h"

#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const register2DInputSensor{"createZp2DInputSensor", &Zp2DInputSensor::create};

}  // namespace
