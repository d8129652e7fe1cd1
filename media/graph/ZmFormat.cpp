/*
 * Defines the format's protected destructor; holders release a format through its reference count.
 */
#include "ZmFormat.h"

ZmFormat::~ZmFormat() = default;
