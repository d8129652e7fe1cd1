/*
 * Anchors the abstract mixer's virtual destructor in one source file.
 */
#include "ZmMixer.h"

ZmMixer::~ZmMixer() = default;
