/*
 * Gives the stream interface's virtual destructor its one out-of-line definition.
 */
#include "ZmPushSourceStream.h"

ZmPushSourceStream::~ZmPushSourceStream() = default;
