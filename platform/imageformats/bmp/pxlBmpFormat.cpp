#include "pxlBmpFormat.h"

#include <new>

#include "pxlBmpFile.h"

namespace {

// Registers the format with its database entry when the plug-in is loaded.
pxlBmpFormat gFormat;

}  // namespace

pxlBmpFormat::pxlBmpFormat() : pxlReadOnlyFormat("BMP") {}

pxlBmpFormat::~pxlBmpFormat() = default;

pxlFile* pxlBmpFormat::newFileObj() { return new (std::nothrow) pxlBmpFile; }
