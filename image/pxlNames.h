#pragma once

#include "pxlTypes.h"

// Constant display names of the enumerations; "unknown" for any other value.
// The strings are static and never freed.
const char* pxlDataTypeName(pxlDataType type);
const char* pxlOrientationName(pxlOrientation orientation);
const char* pxlOrderName(pxlOrder order);
const char* pxlColorModelName(pxlColorModel model);
const char* pxlCompressionName(pxlCompression compression);
