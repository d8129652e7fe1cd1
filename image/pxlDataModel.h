#pragma once

#include <cstdint>

#include "pxlTypes.h"

// Element types and colour models: sizes, ranges and choices between them.

// Bytes needed for n elements; 0 for a type value outside the nine and for n <= 0.
// Saturates at INT_MAX; use pxlDataSize64 for sizes that may exceed it.
int pxlDataSize(pxlDataType type, int n);
int64_t pxlDataSize64(pxlDataType type, int64_t n);

// The type's smallest and largest values; 0 for a type value outside the nine.
double pxlDataMin(pxlDataType type);
double pxlDataMax(pxlDataType type);

// Smallest allowed type that holds [minimum, maximum] after both are cut toward
// zero; 0 when none.
pxlDataType pxlDataTypeFromRange(double minimum, double maximum, int allowedMask);

// Allowed type closest to the given one (flags: pxlClosestSigned, pxlClosestAnyClass,
// pxlClosestNoWiden); 0 when none.
pxlDataType pxlDataClosestType(pxlDataType type, int allowedMask, int flags);

// Channels of a colour model: 0 for multi-spectral (any number), -1 for unknown.
int pxlColorModelChans(pxlColorModel model);
int pxlColorModelHasAlpha(pxlColorModel model);
pxlColorModel pxlColorModelFromChans(int chans);
