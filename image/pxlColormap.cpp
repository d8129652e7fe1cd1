/*
 * Each constructor hands its arguments to the pxlLut base, which does the work; the ranged ones
 * add a final 0.
 */
#include "pxlColormap.h"

pxlColormap::pxlColormap() : pxlLut() {}

pxlColormap::pxlColormap(int nchans, pxlDataType type, int minimum, int maximum)
    : pxlLut(nchans, type, minimum, maximum, 0) {}

pxlColormap::pxlColormap(void* data, int nchans, pxlDataType type, int minimum, int maximum)
    : pxlLut(data, nchans, type, minimum, maximum, 0) {}

pxlColormap::~pxlColormap() = default;
