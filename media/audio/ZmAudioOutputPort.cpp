/*
 * Defines the virtual destructor, so deleting through this interface destroys the derived port.
 */
#include "ZmAudioOutputPort.h"

ZmAudioOutputPort::~ZmAudioOutputPort() = default;
