/*
 * Passes the name on to pxlFormat; the destructor adds nothing.
 */
#include "pxlReadOnlyFormat.h"

pxlReadOnlyFormat::pxlReadOnlyFormat(const char* name) : pxlFormat(name) {}

pxlReadOnlyFormat::~pxlReadOnlyFormat() = default;
