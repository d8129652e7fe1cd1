/*
 * Gives the library class its out-of-line destructor, which is the default.
 */
#include "ZpNativeLibrary.h"

ZpNativeLibrary::~ZpNativeLibrary() = default;
