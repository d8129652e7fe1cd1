/*
 * Defines the virtual destructor that lets a listener be deleted through this interface.
 */
#include "ZmEventListener.h"

ZmEventListener::~ZmEventListener() = default;
