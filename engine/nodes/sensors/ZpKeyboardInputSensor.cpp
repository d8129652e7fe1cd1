/*
 * Registers the create function of ZpKeyboardInputSensor under its factory name.
 */
#include "ZpKeyboardInputSensor.h"

#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerKeyboardInputSensor{"createZpKeyboardInputSensor",
                                                            &ZpKeyboardInputSensor::create};

}  // namespace
