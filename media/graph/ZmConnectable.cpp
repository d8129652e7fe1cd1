/*
 * Defines the connectable's virtual destructor, which has nothing of its own to release.
 */
#include "ZmConnectable.h"

ZmConnectable::~ZmConnectable() = default;
