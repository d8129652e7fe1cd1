/*
 * Defines the virtual destructor that lets allocators be deleted through this interface.
 */
#include "ZmFrameAllocator.h"

ZmFrameAllocator::~ZmFrameAllocator() = default;
